#ifndef TAVIX_KELSTYLEFONT_H
#define TAVIX_KELSTYLEFONT_H

#include <QFont>
#include <QWidget>

// Style texts carry scaled font sizes such as "font-size: 12.8px"; Qt reads pixel font sizes as whole numbers
// only and ignores such a value, so the widget's own font applies instead. Giving the widget that size
// (truncated, as every scaled pixel size) keeps its text at the scaled size either way.
inline void setStyleFontFallback(QWidget* widget, double pixelSize)
{
    QFont font = widget->font();
    font.setPixelSize(qMax(1, static_cast<int>(pixelSize)));
    widget->setFont(font);
}

#endif // TAVIX_KELSTYLEFONT_H
