// veltrane-convert: the batch front end of the converter.
#include <string>
#include <vector>

#include "app/batch/batch_app.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunBatchConverter(args);
}
