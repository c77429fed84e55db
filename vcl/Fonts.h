#pragma once
// The face the forms were designed in, and the arithmetic that scales a form to another face.
#include <string>
#include <vector>

#include <QFont>
#include <QString>

namespace vcl {

// The face the form descriptions name for their text.
inline constexpr const char* kDesignedFace = "MS Sans Serif";

// Where Debian's fonts-wine package puts the free face of that design, with its metrics: every
// caption then fits the width it was given.
inline const std::vector<QString> kDesignedFaceFiles{QStringLiteral("/usr/share/wine/fonts/ms_sans_serif.ttf")};

// That face holds letters drawn for its designed pixel sizes only: on a scaled screen they would
// come out at one size and be spaced for another. The scalable face of the same design family
// stands in there, from the same package.
inline constexpr const char* kScalableFace = "Tahoma";
inline const std::vector<QString> kScalableFaceFiles{QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")};

// face when the machine (or this process) already has it, else when one of files loads as it;
// otherwise the desktop's sans-serif, at the same pixel height.
QString FaceFamilyFrom(const QString& face, const std::vector<QString>& files);
QString DesignedFaceFamilyFrom(const std::vector<QString>& files);
// The face for the forms' text, looked up once per process: the designed face, or its scalable
// stand-in when the screen is scaled.
QString DesignedFaceFamily();
// Whether font is the stand-in, whose letters are as wide as the designed face's though it
// reports a shorter line: its text height is no reason to rescale a form.
bool IsScalableStandIn(const QFont& font);

// number × numerator / denominator, rounded to the nearest whole number (halves away from zero),
// as the window system scales; a denominator of 0, or a result beyond an int, gives -1.
int MulDiv(int number, int numerator, int denominator);

} // namespace vcl
