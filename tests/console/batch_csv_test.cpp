// The CSV rows of ringwatch-cli's batch commands: a header is known by the
// name of its first column; any other first line is a row, refused when it
// is not one.

#include "common/errors.h"
#include "console/batch_command_run.h"

#include <gtest/gtest.h>

using namespace rw;

namespace {

// One parse: the text and command go in, and either the expected rows or the exact refusal message
// come out.
struct CsvCase
{
    const char *name;
    const char *text;
    BatchCommand command;
    QStringList rows;  // "line key address mask gateway"
    const char *error; // the refusal, or nullptr
};

QStringList RowsOf(const QVector<BatchCsvRow> &rows)
{
    QStringList out;
    for (const BatchCsvRow &r : rows)
        out << QStringLiteral("%1 %2 %3 %4 %5").arg(r.line).arg(r.key, r.address, r.mask, r.gateway);
    return out;
}

TEST(BatchCsv, AHeaderIsKnownByItsFieldNamesAndAnyOtherFirstLineIsARow)
{
    const CsvCase cases[] = {
        {"header MAC,IP",
         "MAC,IP\n02-52-57-00-02-01,10.1.1.1\n",
         BatchCommand::Address,
         {"2 MAC025257000201 10.1.1.1  "},
         nullptr},
        {"header in another case and with its address word",
         "mac address;ip;mask\r\n025257000201;10.1.1.1;255.0.0.0\r\n",
         BatchCommand::Address,
         {"2 MAC025257000201 10.1.1.1 255.0.0.0 "},
         nullptr},
        {"Chinese header",
         "MAC地址,IP地址\n02:52:57:00:02:01,10.1.1.2\n",
         BatchCommand::MonitoringIp,
         {"2 MAC025257000201 10.1.1.2  "},
         nullptr},
        {"no header: the first line is a row",
         "02-52-57-00-02-01\n02-52-57-00-02-02\n",
         BatchCommand::Restart,
         {"1 MAC025257000201   ", "2 MAC025257000202   "},
         nullptr},
        {"a mistyped MAC on the first line is refused, not skipped",
         "02-52-57-00-02-0G,10.1.1.1\n02-52-57-00-02-02,10.1.1.2\n",
         BatchCommand::Address,
         {},
         "line 1: '02-52-57-00-02-0G' is not a MAC"},
        {"a short MAC on the first line",
         "0252570002,10.1.1.1\n",
         BatchCommand::MonitoringIp,
         {},
         "line 1: '0252570002' is not a MAC"},
        {"a header-like word that is no column name",
         "device,ip\n02-52-57-00-02-01,10.1.1.1\n",
         BatchCommand::Address,
         {},
         "line 1: 'device' is not a MAC"},
        {"a header only once", "MAC\nMAC\n", BatchCommand::Restart, {}, "line 2: 'MAC' is not a MAC"},
        {"a bad later line",
         "MAC,IP\n02-52-57-00-02-01,10.1.1.1\nnot a mac,10.1.1.2\n",
         BatchCommand::Address,
         {},
         "line 3: 'not a mac' is not a MAC"},
    };
    for (const CsvCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A parse that returns must have no expected refusal. A parse that throws Error must carry
        // exactly the expected message, line number included.
        try {
            const QVector<BatchCsvRow> rows = ParseBatchCsv(QString::fromUtf8(c.text), c.command);
            EXPECT_EQ(c.error, nullptr) << "no refusal";
            EXPECT_EQ(RowsOf(rows), c.rows);
        } catch (const Error &e) {
            // An unexpected refusal ends the test here and prints its message.
            ASSERT_NE(c.error, nullptr) << e.message().toStdString();
            EXPECT_EQ(e.message(), QString::fromUtf8(c.error));
        }
    }
}

} // namespace
