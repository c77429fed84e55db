#pragma once
// The media player control: a row of buttons over a CD audio device that it opens on request.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/CdAudio.h"
#include "vcl/Controls.h"
#include "vcl/Exceptions.h"

class QTimer;
class QToolButton;

namespace vcl {

class EMCIDeviceError : public Exception {
    using Exception::Exception;
};

enum class TMPBtnType { btPlay, btPause, btStop, btNext, btPrev, btStep, btBack, btRecord, btEject };
enum class TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };

class TMediaPlayer : public TWinControl {
public:
    explicit TMediaPlayer(TComponent* owner);
    ~TMediaPlayer() override;

    // The device's element name: the drive's device path.
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& fileName) { fileName_ = fileName; }
    bool Shareable() const { return shareable_; }
    void SetShareable(bool shareable) { shareable_ = shareable; }

    // Closes the device that is open, then opens FileName's. A refusal raises EMCIDeviceError with
    // the system's text and leaves the control without a device. A disc that plays already is
    // followed from where it is.
    void Open();
    // Does nothing without a device. Closing does not stop a disc that plays.
    void Close();
    // The commands below raise EMCIDeviceError without a device; a refusal of the device is not
    // raised but kept in Error().
    // Plays from the current position to the end of the disc.
    void Play();
    // Pauses a playing disc; resumes a paused one, or plays it when resuming is refused.
    void Pause();
    void Stop();
    // To the start of the next track (the last stays on the last); a playing disc plays on from
    // there, otherwise the position only moves.
    void Next();
    // To the start of the current track, or of the previous one while within the current track's
    // first second (track 1 stays on track 1).
    void Previous();
    // Opens the drive's door, when the device can.
    void Eject();

    bool DeviceOpen() const { return device_ != nullptr; }
    TMPModes Mode() const { return mode_; }
    // The errno of the device's last refusal; 0 after a command that it took.
    int Error() const { return error_; }
    // The position in tracks, minutes, seconds and frames: the track number in the low byte, then
    // the minute, the second and the frame within that track. 0 without a device.
    uint32_t Position() const;

    // The button of that type, or null when it is not one of the visible buttons.
    QToolButton* Button(TMPBtnType type) const;
    // The button the keys work: the arrow keys move it along the visible buttons, the space bar
    // clicks it.
    TMPBtnType MarkedButton() const { return buttons_.at(marked_).first; }

    const TPublished& Published() const override;

protected:
    void WidgetKeyPress(QKeyEvent* event) override;

private:
    void ShowButtons();
    void MarkButton(size_t index);
    // With automatic enabling, a device that is open enables what it can do, except Play while
    // the disc plays; without a device every button is disabled.
    void EnableButtons();
    void Click(TMPBtnType type);
    void RequireDevice() const;
    // Brings mode and position up to date with what the playing disc reports; the completion
    // notice arrives here, polled while the disc plays.
    void Follow();
    void SetMode(TMPModes mode);
    void PlayFrom(int address);
    // Next and Previous: play on from address while playing, else only move there.
    void MoveTo(int address);
    size_t CurrentTrack() const;
    int FirstAudioTrack() const;

    std::vector<TMPBtnType> visibleButtons_;
    std::vector<std::pair<TMPBtnType, QToolButton*>> buttons_;
    size_t marked_ = 0;
    QTimer* poll_;
    std::string fileName_;
    bool shareable_ = false;
    bool autoRewind_ = true;
    bool autoEnable_ = true;

    std::unique_ptr<platform::CdDevice> device_;
    platform::CdCapabilities caps_;
    platform::CdToc toc_;
    bool tocStale_ = false; // the door was opened: the disc may have changed
    TMPModes mode_ = TMPModes::mpNotReady;
    int position_ = 0; // disc address
    int error_ = 0;
};

} // namespace vcl
