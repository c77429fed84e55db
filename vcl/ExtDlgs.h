#pragma once
// The picture-open dialog: a file dialog whose side panel previews the selected picture.
#include <vector>

#include "vcl/Classes.h"

namespace vcl {

enum class TOpenOption { ofHideReadOnly, ofPathMustExist, ofFileMustExist, ofEnableSizing };

class TOpenPictureDialog : public TComponent {
public:
    using TComponent::TComponent;

    // Pairs of a label and its ";"-separated patterns, in order.
    const std::vector<std::pair<std::string, std::string>>& Filter() const { return filter_; }
    const std::vector<TOpenOption>& Options() const { return options_; }
    int FilterIndex() const { return filterIndex_; } // 1 for the first pair
    std::string Title;
    std::string InitialDir;
    std::string FileName;

    // Runs the dialog modally in InitialDir with the filter last confirmed, a side panel showing the
    // selected picture. True when the user confirmed an existing file, whose path FileName then holds.
    bool Execute();

    const TPublished& Published() const override;

private:
    std::vector<std::pair<std::string, std::string>> filter_;
    std::vector<TOpenOption> options_;
    int filterIndex_ = 1;
};

} // namespace vcl
