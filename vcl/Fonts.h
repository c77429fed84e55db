#pragma once
// The face the forms were designed in, and the arithmetic that scales a form to another face.
#include <string>
#include <vector>

#include <QByteArray>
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

// The designed face's file draws one size, eight points: letters 11 pixels high. Its other sizes
// are faces of their own in the .fon file of the same design, each named by its letters' height;
// one is loaded, under a family name of its own, when a form asks for that height.
inline constexpr int kDesignedFaceLetterHeight = 11;
inline const QString kDesignedSizesFile = QStringLiteral("/usr/share/wine/fonts/sserife.fon");
// font with the designed face's family, or one of its sizes, at the size it asks for (a pixel
// size that is the letters' height, as the descriptions give it); any other font as it is.
QFont InDesignedSize(QFont font);
// The face whose letters are height pixels high in a .fon file's bytes, as a font file of its own
// named family; empty when the file holds none of that height, or is no .fon file.
QByteArray FaceOfLetterHeight(const QByteArray& fon, int height, const QString& family);

// number × numerator / denominator, rounded to the nearest whole number (halves away from zero),
// as the window system scales; a denominator of 0, or a result beyond an int, gives -1.
int MulDiv(int number, int numerator, int denominator);

} // namespace vcl
