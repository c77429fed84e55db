// The six settings: read one by one while the window is created, written together when it closes.
#include "main/Settings.h"

#include "main/Main.h"
#include "vcl/Registry.h"

std::string ReadSetting(const std::string& key, const std::string& name)
{
    vcl::TRegistry registry;
    registry.SetRootKey(vcl::HKEY::HKEY_LOCAL_MACHINE);
    registry.OpenKey(key, true);
    return registry.ReadString(name);
}

void TMainForm::SaveSettings()
{
    vcl::TRegistry registry;
    registry.SetRootKey(vcl::HKEY::HKEY_LOCAL_MACHINE);
    registry.OpenKey(kSettingsKey, true);
    // One replace of the store: a save cut short leaves the six old values or the six new ones.
    registry.WriteStrings({
        {"Path", PicturePath},
        {"Delay", std::to_string(Timer1->Interval())},
        {"Randomize", RandomCheckBox->Checked() ? "1" : "0"},
        {"Frames", Frames->Checked() ? "1" : "0"},
        {"AutoPlay", AutoPlay->Checked() ? "1" : "0"},
        {"FillScreen", FillScreen->Checked() ? "1" : "0"},
    });
}
