#pragma once
// The drawing of a metafile made only of EMF+ records, as plain records (see the .cpp).
#include "vcl/picture/ByteReader.h"

#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include <cstdint>
#include <map>
#include <vector>

namespace vcl::picture {

class TEmfPlusTranslator {
public:
    // Appends to out; the plain records use the object-table entries brushHandle and penHandle,
    // which the header must provide for.
    TEmfPlusTranslator(std::vector<std::uint8_t>& out, std::uint32_t brushHandle, std::uint32_t penHandle);

    // The EMF+ records of one comment record (the whole plain record); returns how many plain
    // records were appended. Records cut short are left out.
    std::uint32_t Translate(const TByteReader& comment);

private:
    struct TPen {
        double width = 1;
        std::uint32_t argb = 0;
    };

    void Record(const TByteReader& in);
    void Object(const TByteReader& in, std::uint16_t flags);
    void Shape(const QPolygonF& shape, bool fill, std::uint32_t brush, bool solidColour, std::uint8_t penId);
    void Append(std::uint32_t type, const std::vector<std::uint32_t>& fields);
    double UnitScale(std::uint32_t unit) const;
    static QTransform Matrix(const TByteReader& in, std::uint64_t at);
    static QRectF Rect(const TByteReader& in, std::uint64_t at, std::uint32_t index, std::uint16_t flags);
    static QPolygonF Points(const TByteReader& in, std::uint64_t at, std::uint32_t count, std::uint16_t flags);

    std::vector<std::uint8_t>& out_;
    std::uint32_t brushHandle_;
    std::uint32_t penHandle_;
    std::uint32_t appended_ = 0;
    double dpi_ = 96;
    double page_ = 1;
    QTransform world_;
    std::map<std::uint8_t, std::uint32_t> brushes_;
    std::map<std::uint8_t, TPen> pens_;
    std::map<std::uint8_t, QPainterPath> paths_;
};

} // namespace vcl::picture
