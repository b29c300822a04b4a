// veltrane-convert: the batch front end of the converter.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "app/batch/batch_app.h"
#include "platform/console.h"

int main(int argc, char** argv) {
    try {
        std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        return RunBatchConverter(args);
    } catch (const std::bad_alloc&) {
        // Outside a conversion (a conversion reports it itself): nothing was replaced.
        WriteText(stderr, "veltrane-convert: not enough memory; nothing was written.\n");
        return kExitFailed;
    }
}
