#ifndef TAVIX_KELSCALE_H
#define TAVIX_KELSCALE_H

#include <QString>

// The three ways the display scale factor enters a look. Every window of the updater uses them.
namespace KelScale {

// Pixel sizes, margins and spacings: base × scale in double precision, truncated toward zero
// (22 × 0.8 = 17.6 gives 17).
inline int px(double base, double scale)
{
    return static_cast<int>(base * scale);
}

// A length written into a style text through a floating-point argument: QString::arg(double) with its
// defaults (16 × 0.8 gives "12.8", 20 × 2 gives "40").
inline QString text(double base, double scale)
{
    return QStringLiteral("%1").arg(base * scale);
}

// A length written into a tool-button style text: the truncated integer in base 10 (4 × 0.8 gives "3").
inline QString intText(double base, double scale)
{
    return QString::number(px(base, scale));
}

} // namespace KelScale

#endif // TAVIX_KELSCALE_H
