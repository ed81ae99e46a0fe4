#include <QApplication>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// File dialogs make the chosen file's folder current, and it is often a test's temporary folder:
// every test starts in the folder the run started in, whichever ran before it.
class RestoreCurrentFolder : public ::testing::EmptyTestEventListener {
public:
    RestoreCurrentFolder() : m_start(std::filesystem::current_path()) {}
    void OnTestEnd(const ::testing::TestInfo&) override { std::filesystem::current_path(m_start); }

private:
    std::filesystem::path m_start;
};

}  // namespace

int main(int argc, char** argv) {
    // The settings file of the application lives in a folder of this run's own.
    std::string config = (std::filesystem::temp_directory_path() / ("ovix-app-test-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new RestoreCurrentFolder);
    int rc = RUN_ALL_TESTS();
    std::filesystem::remove_all(config);
    return rc;
}
