/*
 * Picks the font family for the forms' text and does the rounding for scaled sizes. Fonts already
 * known to the process come first, then font files loaded on demand. The choice is made once, so
 * the application object must exist before the first call.
 */
#include "vcl/Fonts.h"

#include <cstdint>
#include <limits>

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>

namespace vcl {

QString FaceFamilyFrom(const QString& face, const std::vector<QString>& files)
{
    // Known already (to the machine, or loaded before): a second copy would only make the match
    // ambiguous.
    if (QFontDatabase::families().contains(face)) return face;
    // Loaded for this process only: the desktop's own applications keep their fonts.
    for (const QString& file : files) {
        if (!QFile::exists(file)) continue;
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0) continue;
        if (QFontDatabase::applicationFontFamilies(id).contains(face)) return face;
        // The file loaded but holds some other family, so it is unloaded before the next one is
        // tried.
        QFontDatabase::removeApplicationFont(id);
    }
    return QStringLiteral("Sans Serif");
}

QString DesignedFaceFamilyFrom(const std::vector<QString>& files)
{
    return FaceFamilyFrom(QLatin1String(kDesignedFace), files);
}

QString DesignedFaceFamily()
{
    static const QString family = qGuiApp->devicePixelRatio() == 1.0
                                      ? DesignedFaceFamilyFrom(kDesignedFaceFiles)
                                      : FaceFamilyFrom(QLatin1String(kScalableFace), kScalableFaceFiles);
    return family;
}

bool IsScalableStandIn(const QFont& font)
{
    return font.family() == QLatin1String(kScalableFace) && DesignedFaceFamily() == QLatin1String(kScalableFace);
}

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0) return -1;
    std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    std::int64_t divisor = denominator;
    if (divisor < 0) {
        divisor = -divisor;
        product = -product;
    }
    // Half the divisor is added to the magnitude, so both signs round alike: 7 × 3 / 2 gives (21 +
    // 1) / 2 = 11, and -7 × 3 / 2 gives -11.
    const std::int64_t half = divisor / 2;
    const std::int64_t result = product >= 0 ? (product + half) / divisor : -((-product + half) / divisor);
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min()) return -1;
    return static_cast<int>(result);
}

} // namespace vcl
