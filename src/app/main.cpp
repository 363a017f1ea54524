// Corvala: a broadcast console. Builds the real services and runs the console from the folder of
// its executable, where the data store and the music folder live.
#include "app/Program.h"
#include "platform/Presenter.h"
#include "platform/SystemShutdown.h"

#include <QApplication>

#include <gst/gst.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

// Start-up fills about 10 MB of fresh memory (the window's backing store, the fonts' glyphs, the
// widgets) before the first frame. Touched page by page, each page costs the kernel a fault of
// its own, which on a virtual machine adds up to tens of milliseconds; here the heap is grown once
// and filled in one request, and the allocations of start-up reuse it.
void prepareStartupHeap()
{
    constexpr size_t kBytes = size_t(16) << 20;
    // Large blocks come from the heap too, and freed memory stays there for the next ones.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    char* block = static_cast<char*>(malloc(kBytes));
    if (!block)
        return;
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (std::uintptr_t(block) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (std::uintptr_t(block) + kBytes) & ~(page - 1);
    // Whole huge pages where the system allows them: a handful of faults instead of thousands.
    madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    madvise(reinterpret_cast<void*>(from), to - from, 23);  // MADV_POPULATE_WRITE, Linux 5.14
#endif
    free(block);
}

}  // namespace

int main(int argc, char** argv)
{
    prepareStartupHeap();
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    prepareApplication(app);

    QtPresenter presenter;
    LogindShutdown shutdown;
    SystemClock clock;
    Services services;
    services.presenter = &presenter;
    services.shutdown = &shutdown;
    services.clock = &clock;
    return programEntry(services, QCoreApplication::applicationDirPath());
}
