#include "vcl/picture/DecodeOptions.h"

#include "vcl/picture/metafile/Protocol.h"

#include <algorithm>

namespace vcl::picture {

QRect CentredPart(QSize own, QSize area)
{
    const int left = area.width() / 2 - own.width() / 2;
    const int top = area.height() / 2 - own.height() / 2;
    const QRect onArea = QRect(QPoint(left, top), own).intersected(QRect(QPoint(0, 0), area));
    // A picture entirely off the area (an empty one) keeps its first pixel, so that it stays a picture.
    if (onArea.isEmpty()) return QRect(0, 0, std::min(own.width(), 1), std::min(own.height(), 1));
    return onArea.translated(-left, -top);
}

QSize ShownPictureSize(QSize own, const TPlacement& placement)
{
    if (placement.fit) return metafile::CappedRenderSize(*placement.fit, metafile::kMaxShownPixels);
    if (placement.centredOn)
        return metafile::CappedRenderSize(CentredPart(own, *placement.centredOn).size(), metafile::kMaxShownPixels);
    return metafile::CappedRenderSize(own);
}

} // namespace vcl::picture
