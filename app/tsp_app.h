#pragma once
// The application object: start-up, settings, the application's own commands, shutdown.

#include <QStringList>
#include <atomic>
#include <memory>

#include "platform/ui/command_table.h"

class CMainFrame;
class QtUiPort;
class QSettings;

class CTSPApp {
public:
    // Start-up in order: settings, main frame, command line, maximised frame. False ends the program.
    bool InitInstance(const QStringList& arguments);
    // Writes the settings back and releases what start-up made; returns the exit code.
    int ExitInstance();

    CMainFrame* MainFrame() const { return m_frame.get(); }
    const CommandTable& Commands() const { return m_commands; }

    // The per-user settings store; tests point it at a file of their own.
    static std::unique_ptr<QSettings> OpenProfile();

    // Application commands.
    void OnAppAbout();
    void OnAppExit();

private:
    void BuildCommands();

    std::unique_ptr<QtUiPort> m_ui;
    std::unique_ptr<CMainFrame> m_frame;
    CommandTable m_commands;
};

extern CTSPApp theApp;
// Tours fade while a participant draws; toggled from the menus, never stored.
extern std::atomic<bool> g_bFadeTours;
