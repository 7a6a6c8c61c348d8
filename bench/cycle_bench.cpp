// The refresh cycle and its parts against the kernel's own floor, per number of interfaces.
// Each N gets a network namespace of its own with N ifb links, a quarter of them with an IPv4
// address; the machine's own interfaces come first.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "qt/list_box_model.h"
#include "qt/main_window.h"
#include "bench/floor.h"
#include "monitor/interface_block.h"
#include "monitor/linux/status_file_writer.h"
#include "monitor/refresh_cycle.h"
#include "netquery/linux/iftable_loader.h"
#include "netquery/local_addresses.h"
#include "tests/support/line_list.h"
#include "tests/support/netns.h"
#include "tests/support/stand_in_timer.h"
#include "text/address_line.h"

using namespace vesparo;
namespace fs = std::filesystem;

namespace {

std::string Library() { return InterfaceTableLibraryPath(); }

// A directory on tmpfs for the status file.
struct StatusDirectory {
    // mkdtemp replaces the six X's in the string itself, so it needs a writable buffer, and
    // afterwards pattern holds the directory's real name.
    StatusDirectory()
    {
        std::string pattern = "/dev/shm/vesparo-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path = pattern;
        fd = ::open(path.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    }
    // The destructor closes the descriptor and removes the directory with all it holds, so the
    // object is handed around by reference: a copy would do both a second time.
    ~StatusDirectory()
    {
        ::close(fd);
        fs::remove_all(path);
    }
    fs::path path;
    int fd = -1;
};

// The texts of one cycle from rows read once.
void BuildTexts(std::span<const InterfaceRow> rows, const std::vector<std::string>& addresses, DisplayList& list)
{
    // Separators, baseline and texts are made anew in each call, so every call starts from the
    // same state and repeated calls with the same rows do the same work. Within a call all rows
    // share them.
    const NumberSeparators separators;
    BaselineState baseline;
    BlockTexts texts;
    list.Clear();
    for (const InterfaceRow& row : rows)
        AddInterfaceBlock(list, row, baseline, separators, texts);
    list.Add(FormatAddressLine(addresses));
}

// The rows of one read, valid while the table lives.
std::span<const InterfaceRow> ReadOnce(InterfaceTable& table)
{
    // The table is closed before the rows are returned; the span still points into the table's
    // storage. Callers therefore keep the table in a local that outlives their timed loop.
    if (table.Open().outcome != OpenOutcome::Bound)
        std::abort();
    const std::span<const InterfaceRow> rows = table.Read();
    table.Close();
    return rows;
}

// The cycle's own stand-in for the status file: the same writer, in the benchmark's directory.
auto StatusWriter(int fd)
{
    // The descriptor is captured by value, so the closure can be moved into a CycleSources, but
    // the directory it belongs to must stay open for as long as the cycle runs.
    return [fd](const DisplayList& list, std::size_t rows) { return WriteStatusFileAt(fd, list, rows); };
}

// Only registers the benchmarks; they run later, in RunSpecifiedBenchmarks. Bodies that write the
// status file hold a reference to `status`, which must therefore outlive that run. The number that
// starts each name sets its place in the final table, whose rows are sorted by name.
void RegisterFor(const std::string& n, StatusDirectory& status)
{
    using benchmark::State;
    // The label goes after a slash, as in "6 cycle/1000", and TableReporter splits the name there
    // again. The unit set here is the one the final table is printed in.
    auto add = [&](const std::string& what, auto&& body) {
        benchmark::RegisterBenchmark((what + "/" + n).c_str(), body)->Unit(benchmark::kMicrosecond)->MinTime(0.3);
    };
    add("1 floor", [](State& s) {
        for (auto _ : s)
            benchmark::DoNotOptimize(bench::KernelFloor());
    });
    add("1b floor, stats skipped", [](State& s) {
        for (auto _ : s)
            benchmark::DoNotOptimize(bench::KernelFloor(true));
    });
    add("2a GetIfTable", [](State& s) {
        IfTableLibrary library;
        // What comes before the loop over the state is not timed, so opening the library is left
        // out and only the call itself is measured.
        library.Open(Library());
        const GetIfTableFunction get = library.getIfTable();
        // Elements of 64 bits give the table 8-byte alignment. The division rounds down, and the
        // size passed below is worked out from the element count, so it never exceeds what was
        // allocated.
        std::vector<std::uint64_t> buffer(iftable::IfTableSize(20000) / 8);
        for (auto _ : s) {
            // Passed by pointer, so the call may change it; it is set afresh for every iteration.
            auto size = static_cast<std::uint32_t>(buffer.size() * 8);
            benchmark::DoNotOptimize(get(reinterpret_cast<iftable::MIB_IFTABLE*>(buffer.data()), &size, 0));
        }
    });
    add("2b open+read+close", [](State& s) {
        const std::unique_ptr<InterfaceTable> table = LibraryInterfaceTable(Library());
        for (auto _ : s) {
            table->Open();
            benchmark::DoNotOptimize(table->Read().size());
            table->Close();
        }
    });
    // The loader's share of 2b: the file checked and the resident copy taken and released.
    add("2c open+close, unchanged", [](State& s) {
        const std::unique_ptr<InterfaceTable> table = LibraryInterfaceTable(Library());
        for (auto _ : s) {
            benchmark::DoNotOptimize(table->Open().outcome);
            table->Close();
        }
    });
    add("3 addresses", [](State& s) {
        for (auto _ : s)
            benchmark::DoNotOptimize(QueryLocalAddresses().size());
    });
    add("4 texts", [](State& s) {
        const std::unique_ptr<InterfaceTable> table = LibraryInterfaceTable(Library());
        const std::span<const InterfaceRow> rows = ReadOnce(*table);
        const std::vector<std::string> addresses = QueryLocalAddresses();
        LineList list;
        for (auto _ : s) {
            BuildTexts(rows, addresses, list);
            benchmark::DoNotOptimize(list.Count());
        }
    });
    // The same texts handed to the window's list in one batch: its rows compared, none changed.
    add("4b texts into the list", [](State& s) {
        const std::unique_ptr<InterfaceTable> table = LibraryInterfaceTable(Library());
        const std::span<const InterfaceRow> rows = ReadOnce(*table);
        const std::vector<std::string> addresses = QueryLocalAddresses();
        // The list outlives the iterations: the first one fills it, and each later one brings the
        // same lines again, which is the case measured here.
        ListBoxModel list;
        for (auto _ : s) {
            list.BeginUpdate();
            BuildTexts(rows, addresses, list);
            list.EndUpdate();
            benchmark::DoNotOptimize(list.rowCount());
        }
    });
    add("5 status file", [&status](State& s) {
        const std::unique_ptr<InterfaceTable> table = LibraryInterfaceTable(Library());
        const std::span<const InterfaceRow> rows = ReadOnce(*table);
        LineList list;
        BuildTexts(rows, {}, list);
        for (auto _ : s) {
            if (WriteStatusFileAt(status.fd, list, rows.size())) {
                // After SkipWithError the benchmark library wants the loop left at once, hence the
                // break.
                s.SkipWithError("the status file cannot be written");
                break;
            }
        }
    });
    add("6 cycle", [&status](State& s) {
        LineList list;
        StandInTimer timer;
        // Kept across iterations, unlike the baseline in BuildTexts, so each cycle carries on from
        // the one before.
        BaselineState baseline;
        CycleSources sources;
        // Only the status writer is replaced; the other sources keep their defaults, so the cycle
        // reads the interfaces of the namespace it runs in.
        sources.writeStatus = StatusWriter(status.fd);
        RefreshCycle cycle(list, timer, baseline, std::move(sources));
        for (auto _ : s) {
            if (cycle.Run().end != CycleEnd::Refreshed) {
                s.SkipWithError("the cycle did not refresh");
                break;
            }
        }
    });
    add("7 cycle+window", [&status](State& s) {
        CycleSources sources;
        sources.writeStatus = StatusWriter(status.fd);
        TForm1 form(std::move(sources));
        form.show();
        // A running timer would fire inside processEvents and add cycles that are not counted. The
        // first processEvents, before the loop, keeps the window's initial events out of the
        // timing.
        form.Timer1->stop();
        QCoreApplication::processEvents();
        for (auto _ : s) {
            form.Timer1Timer();
            // Stopped after each call as well, in case the handler has started the timer again.
            form.Timer1->stop();
            // One repaint of the visible rows per cycle, whether or not a count changed.
            form.ListBox1->viewport()->update();
            // update() only schedules the repaint; it is carried out here, within the timed part.
            QCoreApplication::processEvents();
        }
    });
}

// Keeps every run's time so that the table at the end can set each against its floor.
class TableReporter final : public benchmark::ConsoleReporter {
public:
    // Splits at the last slash: "2a GetIfTable/100" is stored under "100", then "2a GetIfTable".
    // function_name is used because the full name also carries the minimum time. A second run of
    // the same name overwrites the first.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            const std::size_t slash = name.rfind('/');
            times[name.substr(slash + 1)][name.substr(0, slash)] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, std::map<std::string, double>> times;   // N → benchmark → µs
};

}  // namespace

int main(int argc, char** argv)
{
    // Must be set before the QApplication is made, which picks its platform plugin then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    // VESPARO_BENCH_SIZES replaces these sizes with numbers separated by blanks: "10 500" gives 10
    // and 500. Reading stops at the first thing that is not a number, so "10,500" gives 10 alone,
    // and an empty value leaves just the host run.
    std::vector<int> sizes = {10, 100, 1000, 3000};
    if (const char* only = std::getenv("VESPARO_BENCH_SIZES")) {
        sizes.clear();
        std::istringstream list(only);
        for (int n; list >> n;)
            sizes.push_back(n);
    }

    TableReporter reporter;
    std::vector<std::string> order;
    // One column of the table. The directory is made before the benchmarks are registered and
    // removed after they are cleared, so no registered body refers to a directory that is gone.
    // `order` keeps the sequence of the runs, since the map sorts labels as text, with "100"
    // before "20".
    auto run = [&](const std::string& label) {
        StatusDirectory status;
        RegisterFor(label, status);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::ClearRegisteredBenchmarks();
        order.push_back(label);
    };

    // Runs before the first namespace is created, so it sees the machine's own interfaces.
    run("host");
    for (int n : sizes) {
        std::string whyNot;
        // Lives until the end of the iteration, so the links exist while run() measures them, and
        // each size starts with a new namespace.
        auto ns = testing::NetworkNamespace::Create(whyNot);
        if (!ns) {
            std::printf("\nno namespaces (%s): only the machine's own interfaces were measured\n", whyNot.c_str());
            break;
        }
        std::vector<std::string> batch;
        for (int i = 0; i < n; ++i) {
            batch.push_back("link add name b" + std::to_string(i) + " type ifb");
            if (i % 4 == 0)
                batch.push_back("addr add 10." + std::to_string(i / 62500) + "." + std::to_string(i / 250 % 250) + "." +
                                std::to_string(i % 250 + 1) + "/32 dev b" + std::to_string(i));
        }
        ns->IpBatch(batch);
        run(std::to_string(n));
    }

    std::printf("\nTime per cycle in microseconds, and its ratio to the floor of the same N\n\n");
    std::printf("%-20s", "N");
    for (const std::string& label : order)
        std::printf("%18s", label.c_str());
    std::printf("\n");
    if (reporter.times.count("host") == 0)
        return 0;   // a filter left the table empty
    // The host run decides which rows are printed; the other columns are looked up by the same
    // names.
    for (const auto& [what, ignored] : reporter.times.at("host")) {
        std::printf("%-20s", what.c_str());
        for (const std::string& label : order) {
            auto& row = reporter.times[label];
            // The dash stays when this benchmark or the floor has no time for the label, as after
            // a filter. Otherwise 50 µs against a floor of 20 µs reads "50.0 (2.50x)".
            char cell[32] = "-";
            if (row.count(what) != 0 && row.count("1 floor") != 0)
                std::snprintf(cell, sizeof cell, "%.1f (%.2fx)", row.at(what), row.at(what) / row.at("1 floor"));
            std::printf("%18s", cell);
        }
        std::printf("\n");
    }
    return 0;
}
