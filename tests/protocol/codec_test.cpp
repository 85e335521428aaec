/*
 * Checks the protocol codec's text and byte conversions against one table of literal cases, each
 * naming a codec function, its input and the expected text. Apply turns a row's input into that
 * function's arguments, calls it and renders the result as text. It uses Bytes and Spaced to move
 * between spaced hex and byte arrays. The parameterized Codec test runs every row through Apply
 * and either compares the text or, for rows expecting a throw, checks the ConvertError and its
 * message. Test names are built from the op and the row's index in the whole table, so inserting a
 * row renames the rows after it.
 */
#include "common/errors.h"
#include "protocol/codec.h"

#include <QStringList>
#include <gtest/gtest.h>

// Every codec rule as one table of literal cases. Bytes are written as
// space-separated hexadecimal pairs; an expected text starting with "throws"
// means ConvertError, with the message after "throws " when one is given.
namespace {

// One table row; all three fields point at string literals with static lifetime, which lets kCases
// be a plain constant array.
struct Case
{
    const char *op;
    const char *input; // arguments joined by '|'
    const char *expected;
};

const Case kCases[] = {
    {"ByteToHex", "10", "0A"},
    {"ByteToHex", "255", "FF"},
    {"ByteToHex", "0", "00"},
    {"ByteToHex", "171", "AB"},

    {"HexToByte", "00", "00"},
    {"HexToByte", "0", "00"},
    {"HexToByte", "zz", "00"},
    {"HexToByte", "ff", "FF"},
    {"HexToByte", "FF", "FF"},
    {"HexToByte", "7", "70"},
    {"HexToByte", "7F", "7F"},
    {"HexToByte", "1a", "1A"},
    {"HexToByte", "OD", "0D"}, // letter O counts 0
    {"HexToByte", "G1", "01"},
    {"HexToByte", "11", "11"},
    {"HexToByte", "7F0D", "7F"}, // first two characters only
    {"HexToByte", "", "throws"},

    {"DottedToBytes", "192.168.1.300", "C0 A8 01 2C"},
    {"DottedToBytes", "1.2", "01 02 00 00"},
    {"DottedToBytes", "1", "01 00 00 00"},
    {"DottedToBytes", "255.255.255.255", "FF FF FF FF"},
    {"DottedToBytes", "0.0.0.0", "00 00 00 00"},
    {"DottedToBytes", "256.0.0.1", "00 00 00 01"},
    {"DottedToBytes", "-1.0.0.0", "FF 00 00 00"},
    {"DottedToBytes", "1.x.3.4", "throws 'x' is not a valid integer value"},
    {"DottedToBytes", "1..3.4", "throws '' is not a valid integer value"},
    {"DottedToBytes", "1.2.3.", "throws '' is not a valid integer value"},
    {"DottedToBytes", "", "throws '' is not a valid integer value"},
    {"DottedToBytes", " 1.2.3.4", "throws ' 1' is not a valid integer value"},
    {"DottedToBytes", "4294967296.0.0.0", "throws '4294967296' is not a valid integer value"},
    {"DottedToBytes", "1.2.3.4.5", "throws '1.2.3.4.5' is not a valid dotted address"},

    {"BytesToHex", "00 1E C0 12 34 56", "001EC0123456"},
    {"BytesToHex", "7F 00 00 0D", "7F00000D"},
    {"BytesToHex", "", ""},

    {"TextAfterLastDot", "a.b.txt", "txt"},
    {"TextAfterLastDot", "abc.", ""},
    {"TextAfterLastDot", "abc", ""},
    {"TextAfterLastDot", "", ""},
    {"TextAfterLastDot", ".IP", "IP"},

    {"AddressNumber", "192.168.1.10", "3232235786"},
    {"AddressNumber", "1.2.3.4", "16909060"},
    {"AddressNumber", "0.0.0.0", "0"},
    {"AddressNumber", "255.255.255.255", "4294967295"},
    {"AddressNumber", "10.0.0.1", "167772161"},
    {"AddressNumber", "1.x.3.4", "throws 'x' is not a valid integer value"},

    {"MacDigits", "MAC:00-1e-c0-12-34-56", "001EC0123456"},
    {"MacDigits", "00-1E-C0-12-34-56", "001EC0123456"},
    {"MacDigits", "MAC00-11-22-33-44-ab", "0011223344AB"},
    {"MacDigits", "00:11:22:33:44:ab", "0011223344AB"},
    {"MacDigits", "", ""},
    {"MacDigits", "x MAC:00-11", "C:0-1"}, // fixed start position, not the marker's

    {"KeyFromMacText", "MAC:0A-0B-0C-0D-0E-0F", "MAC0A0B0C0D0E0F"},
    {"KeyFromMacText", "00-1e-c0-12-34-56 ", "MAC001EC0123456"},
    {"MacTextFromKey", "MAC0011223344AB", "00-11-22-33-44-AB"},

    {"DeviceKeyFromMac", "00 11 22 33 44 AB", "MAC0011223344AB"},
    {"DeviceKeyFromMac", "00 11", "MAC001100000000"},
    {"TreeMacFromMac", "00 11 22 33 44 AB", "MAC:00-11-22-33-44-AB"},
    {"TreeMacFromMac", "", "MAC:00-00-00-00-00-00"},

    {"ChooseTarget", "192.168.1.77|192.168.1.10|255.255.255.0", "192.168.1.77"},
    {"ChooseTarget", "192.168.2.77|192.168.1.10|255.255.255.0", "255.255.255.255"},
    {"ChooseTarget", "10.9.8.7|10.1.1.1|255.0.0.0", "10.9.8.7"},
    {"ChooseTarget", "192.168.1.77||", "255.255.255.255"},
    {"ChooseTarget", "192.168.1.77||255.255.255.0", "255.255.255.255"},
    {"ChooseTarget", "192.168.1.77|192.168.1.10|", "255.255.255.255"},
    {"ChooseTarget", "not an address||", "255.255.255.255"}, // unknown local: not parsed
    {"ChooseTarget", "192.168.1.x|192.168.1.10|255.255.255.0", "throws 'x' is not a valid integer value"},
    {"ChooseTarget", "|192.168.1.10|255.255.255.0", "throws '' is not a valid integer value"},
};

// gtest finds this overload through argument-dependent lookup and prints a failing parameter as
// op("input") instead of its raw bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.op << "(\"" << c.input << "\")";
}

// Strips the spaces and decodes the hex pairs; an empty string gives an empty array, as the
// BytesToHex "" row needs.
QByteArray Bytes(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

// Renders bytes in the table's own form, uppercase pairs separated by single spaces, so
// DottedToBytes results compare as plain text.
QString Spaced(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString Apply(const QString &op, const QString &input)
{
    const QStringList args = input.split(u'|');
    if (op == "ByteToHex")
        return rw::ByteToHex(quint8(input.toInt()));
    // Formats the byte as exactly two uppercase hex digits, so 0x0D prints as "0D" and zero as
    // "00".
    if (op == "HexToByte")
        return QString::number(rw::HexToByte(input), 16).toUpper().rightJustified(2, u'0');
    if (op == "DottedToBytes")
        return Spaced(rw::DottedToBytes(input));
    if (op == "BytesToHex")
        return rw::BytesToHex(Bytes(input.toLatin1().constData()));
    if (op == "TextAfterLastDot")
        return rw::TextAfterLastDot(input);
    if (op == "AddressNumber")
        return QString::number(rw::AddressNumber(input));
    if (op == "MacDigits")
        return rw::MacDigits(input);
    if (op == "KeyFromMacText")
        return rw::KeyFromMacText(input);
    if (op == "MacTextFromKey")
        return rw::MacTextFromKey(input);
    if (op == "DeviceKeyFromMac")
        return rw::DeviceKeyFromMac(Bytes(input.toLatin1().constData()));
    if (op == "TreeMacFromMac")
        return rw::TreeMacFromMac(Bytes(input.toLatin1().constData()));
    if (op == "ChooseTarget")
        return rw::ChooseTarget(args.value(0), args.value(1), args.value(2));
    ADD_FAILURE() << "unknown op " << op.toStdString();
    return {};
}

class Codec : public ::testing::TestWithParam<Case>
{
};

// A row whose expectation starts with "throws" must raise ConvertError; any other row must return
// exactly the expected text.
TEST_P(Codec, Case)
{
    const Case &c = GetParam();
    const QString expected = QString::fromUtf8(c.expected);
    SCOPED_TRACE(std::string(c.op) + "(\"" + c.input + "\")");
    if (expected.startsWith(QLatin1String("throws"))) {
        try {
            const QString got = Apply(c.op, QString::fromUtf8(c.input));
            // Reached only when Apply returned normally. An exception of another type is not
            // caught here, and gtest reports it as an error of this test.
            ADD_FAILURE() << "no ConvertError, got \"" << got.toStdString() << "\"";
        } catch (const rw::ConvertError &e) {
            // mid(7) drops the seven characters "throws "; a bare "throws" leaves an empty
            // message, so only the exception type is checked.
            const QString message = expected.mid(7);
            if (!message.isEmpty()) {
                EXPECT_EQ(e.message().toStdString(), message.toStdString());
            }
        }
    } else {
        EXPECT_EQ(Apply(c.op, QString::fromUtf8(c.input)).toStdString(), expected.toStdString());
    }
}

// Each instance is named op_index over the whole table, so the first HexToByte row, after four
// ByteToHex rows, is HexToByte_4.
INSTANTIATE_TEST_SUITE_P(Table, Codec, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.op) + "_" + std::to_string(info.index);
                         });

} // namespace
