#include "settings/IniMigration.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/IniFileReader.h"
#include "platform/MessageBoxes.h"
#include "res/Text.h"
#include "res/TextsCore.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"

namespace kestrel {
namespace {

struct OldKey {
    const char* section;
    const char* name;
    SettingType kind;
    const char* fileDefault;  // UTF-8
};

// Keys only the old program used, carried over all the same, with its defaults.
constexpr OldKey kRetiredKeys[] = {
    {section::Environment, "BiffService", SettingType::Int, "0"},
    {section::Environment, "DirService", SettingType::Int, "0"},
    {section::PeerChat, "DirPort", SettingType::Int, "12425"},
    {section::PeerChat, "DirServer", SettingType::String, ""},
    {section::PeerChat, "UseDirServer", SettingType::Int, "0"},
};

bool LessIgnoringCase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The old file's keys, with the old program's defaults (which differ from today's for
// several of them), in the old file's own order: by section, then by name, case aside.
std::vector<OldKey> OldKeys() {
    std::vector<OldKey> keys(std::begin(kRetiredKeys), std::end(kRetiredKeys));
    for (const SettingKey* k : AllSettingKeys()) {
        if (k->oldFileDefault) keys.push_back({k->section, k->name, k->type, k->oldFileDefault});
    }
    std::sort(keys.begin(), keys.end(), [](const OldKey& a, const OldKey& b) {
        if (std::string_view(a.section) != b.section) return LessIgnoringCase(a.section, b.section);
        return LessIgnoringCase(a.name, b.name);
    });
    return keys;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void inform(MessageBoxes& boxes, const char* text) {
    boxes.Show(sjis(text), sjis(txt::kProductTitle), BoxIcon::Information, BoxButtons::Ok);
}

}  // namespace

int LeadingInt(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long n = 0;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + (text[i] - '0');
        if (n > limit) n = limit;  // held there however many digits follow
    }
    return static_cast<int>(negative ? -n : n);
}

void MigrateIniFile(SettingsStore& store, MessageBoxes& boxes, const std::string& programDir) {
    namespace fs = std::filesystem;
    const fs::path dir(programDir);
    const fs::path file = dir / txt::kIniFileName;
    std::error_code ec;
    if (!fs::exists(file, ec)) return;

    IniFileReader ini;
    if (!fs::is_regular_file(file, ec) || !ini.Load(file.string())) return;

    inform(boxes, txt::kMigrateStart);
    for (const OldKey& row : OldKeys()) {
        const std::string text = ini.GetString(row.section, row.name, sjis(row.fileDefault));
        if (row.kind == SettingType::Int)
            store.WriteInt(row.section, row.name, LeadingInt(text));
        else
            store.WriteString(row.section, row.name, text);
    }
    // The values are in the file before the old one loses its name.
    store.Flush();
    // A leftover kestrel_ini.old from an earlier move is replaced; keeping it would leave
    // kestrel.ini in place and move it again over newer settings at every start.
    fs::rename(file, dir / txt::kIniOldFileName, ec);
    inform(boxes, txt::kMigrateDone);
}

}  // namespace kestrel
