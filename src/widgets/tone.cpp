#include "widgets/tone.h"

#include "core/theme.h"

namespace kasro {

QColor toneFg(Tone tone) {
    switch (tone) {
        case Tone::ok:
            return AppColors::teal800();
        case Tone::warn:
            return AppColors::amberInk();
        case Tone::bad:
            return AppColors::redInk();
        case Tone::info:
            return AppColors::blueInk();
        case Tone::neutral:
            break;
    }
    return AppColors::muted();
}

QColor toneBg(Tone tone) {
    switch (tone) {
        case Tone::ok:
            return AppColors::teal100();
        case Tone::warn:
            return AppColors::amber100();
        case Tone::bad:
            return AppColors::red100();
        case Tone::info:
            return AppColors::blue100();
        case Tone::neutral:
            break;
    }
    return AppColors::lineSoft();
}

}  // namespace kasro
