// The six settings: read while the window is created, written together when it closes.
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "main/Main.h"
#include "vcl/IntText.h"
#include "vcl/Registry.h"

namespace {

// The settings live under this key of the store.
constexpr const char* kSettingsKey = "Glowra";

// Reads one value of the settings' key as text: the empty text when the store cannot be opened or
// the value is absent or empty; a value that is not text raises "Invalid data type for '%s'".
std::string ReadSetting(const std::string& name)
{
    vcl::TRegistry registry;
    registry.SetRootKey(vcl::HKEY::HKEY_LOCAL_MACHINE);
    registry.OpenKey(kSettingsKey, true);
    return registry.ReadString(name);
}

// A setting's name in the store, how its text reaches the window and what the window writes back;
// for a box, what a text that is no number reads as.
struct TSetting {
    const char* name;
    std::function<void(TMainForm& form, const std::string& text)> read;
    std::function<std::string(const TMainForm& form)> write;
    int fallback = 0;
};

bool FlagOf(const std::string& text, int fallback)
{
    return vcl::StrToIntDef(text, fallback) != 0;
}

TSetting Text(const char* name, std::string TMainForm::*value)
{
    return {name, [value](TMainForm& form, const std::string& text) { form.*value = text; },
        [value](const TMainForm& form) { return form.*value; }};
}

// A timer's interval in milliseconds; a text that is no number reads as the default.
TSetting Interval(const char* name, vcl::TTimer* TMainForm::*timer, int fallback)
{
    return {name,
        [timer, fallback](TMainForm& form, const std::string& text) {
            (form.*timer)->SetInterval(static_cast<unsigned>(vcl::StrToIntDef(text, fallback)));
        },
        [timer](const TMainForm& form) { return std::to_string((form.*timer)->Interval()); }};
}

// A box, on for any number but 0; a text that is no number reads as the default.
TSetting Flag(const char* name, vcl::TCheckBox* TMainForm::*box, int fallback)
{
    return {name,
        [box, fallback](TMainForm& form, const std::string& text) { (form.*box)->SetChecked(FlagOf(text, fallback)); },
        [box](const TMainForm& form) -> std::string { return (form.*box)->Checked() ? "1" : "0"; }, fallback};
}

// In the order they are read and written.
const TSetting kSettings[] = {
    Text("Path", &TMainForm::PicturePath),
    Interval("Delay", &TMainForm::Timer1, 5000),
    Flag("Randomize", &TMainForm::RandomCheckBox, 1),
    Flag("Frames", &TMainForm::Frames, 1),
    Flag("AutoPlay", &TMainForm::AutoPlay, 1),
    Flag("FillScreen", &TMainForm::FillScreen, 0),
};

// A read that raises leaves the settings after it unread.
void Read(TMainForm& form, std::span<const TSetting> settings)
{
    for (const TSetting& setting : settings) setting.read(form, ReadSetting(setting.name));
}

} // namespace

std::string StoredPath()
{
    return ReadSetting(kSettings[0].name);
}

bool StoredFlag(const std::string& name)
{
    for (const TSetting& setting : kSettings)
        if (name == setting.name) return FlagOf(ReadSetting(setting.name), setting.fallback);
    throw std::invalid_argument("no such setting: " + name);
}

void TMainForm::ReadPathSetting()
{
    Read(*this, std::span(kSettings).first(1));
}

void TMainForm::ReadSettingsAfterPath()
{
    Read(*this, std::span(kSettings).subspan(1));
}

void TMainForm::SaveSettings()
{
    vcl::TRegistry registry;
    registry.SetRootKey(vcl::HKEY::HKEY_LOCAL_MACHINE);
    registry.OpenKey(kSettingsKey, true);
    std::vector<std::pair<std::string, std::string>> values;
    for (const TSetting& setting : kSettings) values.emplace_back(setting.name, setting.write(*this));
    // One replace of the store: a save cut short leaves the six old values or the six new ones.
    registry.WriteStrings(values);
}
