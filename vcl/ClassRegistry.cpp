/*
 * Turns a class name from a form description into a new component. The name is looked up in a
 * fixed table of creator functions, each an instance of one template, so a class can be named in a
 * description once it has a row here and a constructor taking just its owner.
 */
#include "vcl/ClassRegistry.h"

#include <functional>
#include <map>

#include "vcl/Buttons.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/ExtDlgs.h"
#include "vcl/FileCtrl.h"
#include "vcl/MPlayer.h"
#include "vcl/StdCtrls.h"

namespace vcl {

namespace {

template <class Component>
TComponent* Make(TComponent* owner)
{
    return new Component(owner);
}

} // namespace

// The table is built on the first call and kept. Names must match exactly, including case, and the
// owner will destroy the new component.
TComponent* CreateComponentOfClass(const std::string& className, TComponent* owner)
{
    static const std::map<std::string, TComponent* (*)(TComponent*)> classes = {
        {"TBevel", Make<TBevel>},
        {"TCheckBox", Make<TCheckBox>},
        {"TEdit", Make<TEdit>},
        {"TFileListBox", Make<TFileListBox>},
        {"TImage", Make<TImage>},
        {"TLabel", Make<TLabel>},
        {"TListBox", Make<TListBox>},
        {"TMediaPlayer", Make<TMediaPlayer>},
        {"TOpenPictureDialog", Make<TOpenPictureDialog>},
        {"TPanel", Make<TPanel>},
        {"TSpeedButton", Make<TSpeedButton>},
        {"TStatusBar", Make<TStatusBar>},
        {"TTimer", Make<TTimer>},
        {"TUpDown", Make<TUpDown>},
    };
    const auto it = classes.find(className);
    return it == classes.end() ? nullptr : it->second(owner);
}

} // namespace vcl
