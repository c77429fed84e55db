#pragma once
// Drawing a picture's pixels over an area that the painter may map to more or fewer pixels of the
// device (a scaled screen's widget, a picture stretched over an area).
#include <QImage>
#include <QPainter>
#include <QRectF>

namespace vcl::picture {

// Whether the painter maps target (in its coordinates) onto exactly a whole-pixel rectangle of the
// device of this size: a picture made for a scaled screen, drawn there in its place.
bool MapsOntoPixels(const QPainter& painter, const QRectF& target, QSize pixels);

// Whether the painter maps target onto more device pixels than pixels has, across or down.
bool MapsOntoMorePixels(const QPainter& painter, const QRectF& target, QSize pixels);

// Draws image over target: each pixel copied as it is where the painter maps target onto exactly
// the image's pixels, smoothly scaled otherwise.
void DrawScaled(QPainter& painter, const QRectF& target, const QImage& image);

} // namespace vcl::picture
