// The bytes as the QIF input of a whole conversion run, set up as the Convert
// command sets it up; every dialog is answered Ignore and OK in turn. Whatever
// the input, the output must be IIF: CR LF lines, the three header lines, then
// transactions of one TRNS line, SPL lines and an ENDTRNS line.
#include <algorithm>
#include <memory>

#include "engine/conversion_harness.h"
#include "fuzz_support.h"

namespace {

// Remembered names the run starts from, the same for every input.
const char* const kProfile =
    "[Pelorin]\r\n"
    "AutoPayee0=SHELL|SHELL OIL\r\n"
    "AutoAccount0=GAS|AUTO:FUEL\r\n"
    "AutoAccount1=FIX|REPAIRS\r\n"
    "AutoAssocation0=SHELL OIL|AUTO:FUEL\r\n"
    "AutoAssocation1=TEXACO|AUTO:FUEL\r\n";

size_t Tabs(const std::string& line) { return static_cast<size_t>(std::count(line.begin(), line.end(), '\t')); }

// A value with a tab in it would shift the fields after it: every line of one
// kind has as many fields as the first, and those past its header's are empty.
void CheckFields(const std::string& line, const std::string& header, size_t& expectedTabs) {
    const size_t tabs = Tabs(line);
    if (expectedTabs == std::string::npos) expectedTabs = tabs;
    fuzz::Check(tabs == expectedTabs, "fields differ from the lines before: " + line);
    if (tabs <= Tabs(header)) return;
    size_t at = 0;   // past the last field the header names
    for (size_t i = 0; i <= Tabs(header); ++i) at = line.find('\t', at) + 1;
    fuzz::Check(line.find_first_not_of('\t', at) == std::string::npos,
                "more fields than the header names: " + line);
}

std::string WithoutLineEnd(const char* header) {
    std::string s = header;
    s.pop_back();
    return s;
}

void CheckIif(const std::string& output) {
    if (output.empty()) return;   // the run stopped before it wrote anything
    std::vector<std::string> lines;
    for (size_t start = 0; start < output.size();) {
        const size_t end = output.find("\r\n", start);
        fuzz::Check(end != std::string::npos, "the last line has no CR LF");
        std::string line = output.substr(start, end - start);
        fuzz::Check(line.find_first_of("\r\n") == std::string::npos, "a bare CR or LF inside a line: " + line);
        lines.push_back(std::move(line));
        start = end + 2;
    }
    const std::string trns = WithoutLineEnd(CQifConverter::kTrnsHeader);
    const std::string spl = WithoutLineEnd(CQifConverter::kSplHeader);
    fuzz::Check(lines.size() >= 3 && lines[0] == trns && lines[1] == spl &&
                    lines[2] == WithoutLineEnd(CQifConverter::kEndTrnsHeader),
                "the output does not start with the three header lines");
    enum { Between, AfterTrns, InSplits } state = Between;
    size_t trnsTabs = std::string::npos, splTabs = std::string::npos;
    for (size_t i = 3; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string type = line.substr(0, line.find('\t'));
        if (type == "TRNS") {
            fuzz::Check(state == Between, "TRNS inside a transaction, line " + std::to_string(i + 1));
            CheckFields(line, trns, trnsTabs);
            state = AfterTrns;
        } else if (type == "SPL") {
            fuzz::Check(state != Between, "SPL outside a transaction, line " + std::to_string(i + 1));
            CheckFields(line, spl, splTabs);
            state = InSplits;
        } else {
            fuzz::Check(line == "ENDTRNS" && state == InSplits,
                        "not IIF at line " + std::to_string(i + 1) + ": " + line);
            state = Between;
        }
    }
    fuzz::Check(state == Between, "the last transaction has no ENDTRNS");
}

struct World {
    World() {
        harness.runner.SetDefault([this](CDialog& d) {
            if (turn++ % 2) {
                d.UserClick(IDOK);
                if (d.HasEnded()) return;
            }
            d.UserClick(IDC_SN_IGNORE);
            if (!d.HasEnded()) d.UserEscape();
        });
    }

    // The same start for every input: the association lists read from the
    // same profile, nothing recorded, a fresh run object.
    void Reset() {
        harness.run.reset();
        harness.autoAssociation.reset();   // saved as they go, as in the window
        harness.autoPayee.reset();
        harness.autoAccount.reset();
        testsupport::WriteFile(harness.dir.file("veltrane.INI"), kProfile);
        harness.autoAccount = std::make_unique<CAssociationList>("AutoAccount");
        harness.autoPayee = std::make_unique<CAssociationList>("AutoPayee");
        harness.autoAssociation = std::make_unique<CAssociationList>("AutoAssocation");
        harness.NewRun();
        harness.boxes.Clear();
        harness.runner.opened.clear();
        harness.runner.problems.clear();
        turn = 0;
    }

    harness::Harness harness;
    int turn = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    world.Reset();
    testsupport::WriteFile(world.harness.inputPath(), fuzz::Bytes(data, size));
    try {
        world.harness.run->Convert();
    } catch (const CFileException& error) {
        // The run's files are the fuzzer's own, readable and writable.
        fuzz::Fail(std::string("file error: ") + error.what());
    }
    fuzz::Check(world.harness.runner.problems.empty(), "a dialog was left open");
    CheckIif(world.harness.Output());
    return 0;
}
