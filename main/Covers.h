#pragma once
// Black windows over every screen but the primary one, which the slide show covers itself.
#include <memory>
#include <vector>

class QWidget;

class TScreenCovers {
public:
    // Shows a cover on each screen other than the primary, without the pointer and without taking
    // the focus; they stay until destroyed.
    TScreenCovers();
    ~TScreenCovers();
    TScreenCovers(const TScreenCovers&) = delete;
    TScreenCovers& operator=(const TScreenCovers&) = delete;

    size_t Count() const { return covers_.size(); }

private:
    std::vector<std::unique_ptr<QWidget>> covers_;
};
