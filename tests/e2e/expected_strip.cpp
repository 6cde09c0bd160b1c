// Writes the strip the meter window should show for a run state and a fee, as
// PNG, so the end-to-end drivers can compare a screenshot with it pixel for pixel.
//
//   gavel_e2e_expected_strip running|paused|stopped <fee> <out.png>

#include "MeterSkin.h"
#include "MeterTypes.h"
#include "StripComposer.h"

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
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s running|paused|stopped <fee> <out.png>\n", argv[0]);
        return 2;
    }
    const int state = RunStateNamed(argv[1]);
    char* end = nullptr;
    const long fee = std::strtol(argv[2], &end, 10);
    if (state < 0 || !end || *end != '\0') {
        std::fprintf(stderr, "bad run state or fee: %s %s\n", argv[1], argv[2]);
        return 2;
    }
    const QImage strip = ComposeStrip(CMeterSkin::Load(), state, static_cast<int>(fee));
    if (strip.isNull() || !strip.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
