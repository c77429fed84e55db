#include "vcl/Fonts.h"

#include <cstdint>
#include <limits>

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>

namespace vcl {

namespace {

// Little-endian fields of the executable that holds a .fon file's faces, and of each face.
constexpr int kNewHeaderOffset = 0x3C; // where the DOS stub says the new header starts
constexpr int kResourceTableOffset = 0x24; // in the new header
constexpr uint16_t kFontResource = 0x8008;
constexpr int kFaceSize = 2, kFaceInternalLeading = 76, kFacePixelHeight = 88, kFaceName = 105;
constexpr int kFaceHeaderSize = 118; // up to the character table of a version 2 face

uint32_t Read(const QByteArray& bytes, qsizetype at, int size)
{
    if (at < 0 || at + size > bytes.size()) return 0;
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

void Write32(QByteArray& bytes, qsizetype at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// The family of the designed face's size for letters height pixels high, loaded on first use;
// empty when the .fon file has no such size.
QString SizeFamily(int height)
{
    static QHash<int, QString> families;
    if (const auto known = families.constFind(height); known != families.constEnd()) return *known;
    QString family;
    QFile file(kDesignedSizesFile);
    if (file.open(QIODevice::ReadOnly)) {
        const QString name = QStringLiteral("%1 %2").arg(QLatin1String(kDesignedFace)).arg(height);
        const QByteArray face = FaceOfLetterHeight(file.readAll(), height, name);
        if (!face.isEmpty() && QFontDatabase::addApplicationFontFromData(face) >= 0) family = name;
    }
    families.insert(height, family);
    return family;
}

bool IsDesignedFamily(const QString& family)
{
    return family == QLatin1String(kDesignedFace) || family.startsWith(QLatin1String(kDesignedFace) + ' ');
}

} // namespace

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

QByteArray FaceOfLetterHeight(const QByteArray& fon, int height, const QString& family)
{
    const qsizetype header = Read(fon, kNewHeaderOffset, 4);
    if (Read(fon, header, 2) != 0x454E) return {}; // "NE"
    qsizetype at = header + Read(fon, header + kResourceTableOffset, 2);
    const int shift = static_cast<int>(Read(fon, at, 2));
    if (shift > 16) return {};
    at += 2;
    // Type blocks until a type of 0: each its type, its count, four reserved bytes, then its
    // resources of twelve bytes each: offset and length in units of 1 << shift first.
    while (const uint16_t type = static_cast<uint16_t>(Read(fon, at, 2))) {
        const uint32_t count = Read(fon, at + 2, 2);
        at += 8;
        for (uint32_t i = 0; i < count; ++i, at += 12) {
            if (type != kFontResource) continue;
            const qsizetype offset = static_cast<qsizetype>(Read(fon, at, 2)) << shift;
            const qsizetype length = static_cast<qsizetype>(Read(fon, at + 2, 2)) << shift;
            if (offset <= 0 || length < kFaceHeaderSize || offset + length > fon.size()) continue;
            QByteArray face = fon.mid(offset, length);
            const int letters = static_cast<int>(Read(face, kFacePixelHeight, 2))
                                - static_cast<int>(Read(face, kFaceInternalLeading, 2));
            if (letters != height) continue;
            // The new name goes at the end, where the face's own name pointed into the bitmaps'
            // tail before.
            const uint32_t size = Read(face, kFaceSize, 4);
            if (size < kFaceHeaderSize || size > face.size()) return {};
            face.truncate(size);
            Write32(face, kFaceName, size);
            face.append(family.toLatin1()).append('\0');
            Write32(face, kFaceSize, static_cast<uint32_t>(face.size()));
            return face;
        }
        if (at > fon.size()) return {};
    }
    return {};
}

QFont InDesignedSize(QFont font)
{
    if (!IsDesignedFamily(font.family()) || DesignedFaceFamily() != QLatin1String(kDesignedFace)) return font;
    const int height = font.pixelSize();
    const QString sized = height == kDesignedFaceLetterHeight || height <= 0 ? QString() : SizeFamily(height);
    font.setFamily(sized.isEmpty() ? QString(QLatin1String(kDesignedFace)) : sized);
    return font;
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
