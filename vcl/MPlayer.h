#pragma once
// The media player control: a row of buttons over a device that it opens on request.
#include <vector>

#include "vcl/Controls.h"
#include "vcl/Exceptions.h"

class QToolButton;

namespace vcl {

class EMCIDeviceError : public Exception { using Exception::Exception; };

enum class TMPBtnType { btPlay, btPause, btStop, btNext, btPrev, btStep, btBack, btRecord, btEject };

class TMediaPlayer : public TWinControl {
public:
    explicit TMediaPlayer(TComponent* owner);

    bool DeviceOpen() const { return deviceOpen_; }
    // Stops the open device; raises when no device is open.
    void Stop();
    // Closes the open device; does nothing when none is open.
    void Close();

    const std::string& FileName() const { return fileName_; }
    bool Shareable() const { return shareable_; }
    void SetProperty(const std::string& name, const DfmValue& value) override;

private:
    void ShowButtons();
    // Without a device every button is disabled.
    void EnableButtons();

    std::vector<TMPBtnType> visibleButtons_;
    std::vector<QToolButton*> buttons_;
    std::string fileName_;
    bool shareable_ = false;
    bool autoRewind_ = true;
    bool autoEnable_ = true;
    bool deviceOpen_ = false;
};

} // namespace vcl
