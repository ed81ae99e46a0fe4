#pragma once
// A script's typed variables and the container that holds them by name. Variables made by a
// script's dim belong to its container; entries that refer to another script's variables
// (passed by a call, bound by extern) are borrowed and outlive the container.

#include <memory>
#include <string>
#include <vector>

#include "document/tsp_doc.h"
#include "model/tour.h"
#include "pyramids/pyramid.h"
#include "scripting/script_v2/script_file.h"

namespace TSPScript {

enum VarType : int {
    kVarString = 0,
    kVarInt = 1,
    kVarDouble = 2,
    kVarDoc = 3,
    kVarPyramid = 4,
    kVarTour = 5,
    kVarFile = 6,
};

class Var {
public:
    explicit Var(int type) : m_type(type) {}
    virtual ~Var() = default;
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
    virtual std::string ToString() const = 0;
    int m_type;
};

class VarString : public Var {
public:
    VarString() : Var(kVarString) {}
    std::string ToString() const override { return m_value; }
    std::string m_value;
};

class VarInt : public Var {
public:
    VarInt() : Var(kVarInt) {}
    std::string ToString() const override;
    int m_value = 0;
};

class VarDouble : public Var {
public:
    VarDouble() : Var(kVarDouble) {}
    std::string ToString() const override;
    double m_value = 0.0;
};

class VarDoc : public Var {
public:
    VarDoc() : Var(kVarDoc) {}
    std::string ToString() const override;
    CTSPDoc m_doc;
};

class VarPyramid : public Var {
public:
    VarPyramid() : Var(kVarPyramid) {}
    std::string ToString() const override;
    std::unique_ptr<Pyramid> m_pyramid;
};

class VarTour : public Var {
public:
    VarTour() : Var(kVarTour) {}
    std::string ToString() const override;
    Tour m_tour;
};

class VarFile : public Var {
public:
    VarFile() : Var(kVarFile) {}
    std::string ToString() const override { return "File (" + m_file.Path() + ")"; }
    ScriptFile m_file;
};

// A new variable of the kind named by a dim type word ("string", "int", ...), or null.
std::unique_ptr<Var> MakeVariable(const std::string& typeWord);

class VarsContainer {
public:
    struct VarHolder {
        Var* var = nullptr;
        std::string name;
        bool owned = true;
    };

    VarsContainer() = default;
    ~VarsContainer();
    VarsContainer(const VarsContainer&) = delete;
    VarsContainer& operator=(const VarsContainer&) = delete;

    // The variable of the first holder with exactly this name, or null.
    Var* FindVariable(const std::string& name) const;
    // Fails for a name of one byte or less, one not starting with "$", or one present already;
    // on failure the caller keeps the variable.
    bool AddVariable(const std::string& name, Var* var, bool owned);
    // Shows every name and value in one message box.
    void DumpVariables() const;
    std::string DumpText() const;
    const std::vector<VarHolder>& Holders() const { return m_holders; }

private:
    std::vector<VarHolder> m_holders;
};

}  // namespace TSPScript
