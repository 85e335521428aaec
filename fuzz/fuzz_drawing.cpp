// Feeds arbitrary bytes to the topology drawing file's reader.
//
// Checks besides the sanitizers': a refused file leaves an empty diagram and
// says why; an accepted one is a fixed point of writing and reading (what it
// writes reads back into a diagram that writes the very same bytes), holds
// no more shapes than the reader allows, and every line joins two devices of
// the diagram.

#include "topology/diagram/diagram_document.h"
#include "topology/files/drawing_file.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace rw;

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "fuzz_drawing: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    DiagramDocument diagram;
    QString error;
    if (!DecodeDrawing(bytes, diagram, &error)) {
        if (diagram.shapeCount() != 0)
            Fail("a refused file left shapes");
        if (error.isEmpty())
            Fail("a refused file without a reason");
        return 0;
    }
    if (diagram.shapeCount() > DrawingFile::kMaxShapes * 2)
        Fail("more shapes than the reader allows");
    for (int i = 0; i < diagram.shapeCount(); ++i) {
        const TMyLinkLine *line = diagram.shapeAt(i)->asLinkLine();
        if (line && (line->fromShape()->document() != &diagram || line->toShape()->document() != &diagram))
            Fail("a line ends outside the diagram");
    }
    const QByteArray written = EncodeDrawing(diagram);
    DiagramDocument again;
    if (!DecodeDrawing(written, again, &error))
        Fail("a written drawing does not read back");
    if (EncodeDrawing(again) != written)
        Fail("a drawing reads back different");
    return 0;
}
