#pragma once
// The face the forms were designed in, and the arithmetic that scales a form to another face.
#include <string>
#include <vector>

#include <QString>

namespace vcl {

// The face the form descriptions name for their text.
inline constexpr const char* kDesignedFace = "MS Sans Serif";

// Where Debian's fonts-wine package puts the free face of that design, with its metrics: every
// caption then fits the width it was given.
inline const std::vector<QString> kDesignedFaceFiles{QStringLiteral("/usr/share/wine/fonts/ms_sans_serif.ttf")};

// The designed face when the machine (or this process) already has it, else when one of files
// loads as it; otherwise the desktop's sans-serif, at the same pixel height.
QString DesignedFaceFamilyFrom(const std::vector<QString>& files);
// The same for the installed files, looked up once per process.
QString DesignedFaceFamily();

// number × numerator / denominator, rounded to the nearest whole number (halves away from zero),
// as the window system scales; a denominator of 0, or a result beyond an int, gives -1.
int MulDiv(int number, int numerator, int denominator);

} // namespace vcl
