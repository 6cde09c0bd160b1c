// Writes the strip the meter window should show for a run state and a fee, as
// PNG, so the end-to-end drivers can compare a screenshot with it pixel for pixel.
// With a device size (such as 209x33) the strip is scaled to it as the window
// scales it on a screen with that density.
//
//   gavel_e2e_expected_strip running|paused|stopped <fee> <out.png> [<width>x<height>]

#include "MeterSkin.h"
#include "MeterTypes.h"
#include "StripComposer.h"
#include "StripScaling.h"

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int RunStateNamed(const char* name)
{
    if (std::strcmp(name, "running") == 0)
        return RUN_RUNNING;
    if (std::strcmp(name, "paused") == 0)
        return RUN_PAUSED;
    if (std::strcmp(name, "stopped") == 0)
        return RUN_STOPPED;
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: %s running|paused|stopped <fee> <out.png> [<width>x<height>]\n",
                     argv[0]);
        return 2;
    }
    const int state = RunStateNamed(argv[1]);
    char* end = nullptr;
    const long fee = std::strtol(argv[2], &end, 10);
    if (state < 0 || !end || *end != '\0') {
        std::fprintf(stderr, "bad run state or fee: %s %s\n", argv[1], argv[2]);
        return 2;
    }
    QImage strip = ComposeStrip(CMeterSkin::Load(), state, static_cast<int>(fee));
    if (argc == 5) {
        int width = 0, height = 0;
        char tail = 0;
        if (std::sscanf(argv[4], "%dx%d%c", &width, &height, &tail) != 2 || width <= 0 ||
            height <= 0) {
            std::fprintf(stderr, "bad device size: %s\n", argv[4]);
            return 2;
        }
        strip = ScaleNearest(strip, QSize(width, height));
    }
    if (strip.isNull() || !strip.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
