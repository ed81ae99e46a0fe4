/*
 * Gives each variable kind its printed form, maps dim type words to new variables, and keeps a
 * container's holders in the order they were added. Lookup and the duplicate test both scan the
 * holders and compare exact names. The destructor deletes only holders marked owned, so borrowed
 * variables stay with their owners.
 */
#include "scripting/script_v2/vars.h"

#include "platform/text/format.h"
#include "platform/ui/ui_port.h"

namespace TSPScript {

std::string VarInt::ToString() const { return StrPrintf("%d", m_value); }

// With %lf a value of 1.5 prints as 1.500000, six decimals.
std::string VarDouble::ToString() const { return StrPrintf("%lf", m_value); }

std::string VarDoc::ToString() const {
    return StrPrintf("CTSPDoc (cities=%d)", static_cast<int>(m_doc.m_cities.size()));
}

std::string VarPyramid::ToString() const {
    if (!m_pyramid) return "Pyramid (empty)";
    return "Pyramid (type=" + m_pyramid->m_name + ")";
}

std::string VarTour::ToString() const { return StrPrintf("Tour (length=%lf)", m_tour.length); }

// The match is exact, so a word in another case such as "Int" gives null.
std::unique_ptr<Var> MakeVariable(const std::string& typeWord) {
    if (typeWord == "string") return std::make_unique<VarString>();
    if (typeWord == "int") return std::make_unique<VarInt>();
    if (typeWord == "double") return std::make_unique<VarDouble>();
    if (typeWord == "doc") return std::make_unique<VarDoc>();
    if (typeWord == "pyramid") return std::make_unique<VarPyramid>();
    if (typeWord == "tour") return std::make_unique<VarTour>();
    if (typeWord == "file") return std::make_unique<VarFile>();
    return nullptr;
}

// A holder marked not owned is skipped, so its variable is never deleted from here.
VarsContainer::~VarsContainer() {
    for (VarHolder& h : m_holders)
        if (h.owned) delete h.var;
}

Var* VarsContainer::FindVariable(const std::string& name) const {
    for (const VarHolder& h : m_holders)
        if (h.name == name) return h.var;
    return nullptr;
}

bool VarsContainer::AddVariable(const std::string& name, Var* var, bool owned) {
    // "$" alone and "x" fail, while "$a" passes; a name equal to one already held fails as well.
    if (name.size() <= 1 || name[0] != '$') return false;
    for (const VarHolder& h : m_holders)
        if (h.name == name) return false;
    m_holders.push_back({var, name, owned});
    return true;
}

std::string VarsContainer::DumpText() const {
    std::string text = "Debug - Vars:\n";
    // A holder with no variable prints its name followed by "=" and nothing else.
    for (const VarHolder& h : m_holders) text += h.name + "=" + (h.var ? h.var->ToString() : std::string()) + "\n";
    return text;
}

void VarsContainer::DumpVariables() const { Ui().ShowMessage(DumpText(), MB_OK); }

}  // namespace TSPScript
