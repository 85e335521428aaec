/*
 * Holds the built-in message texts, their current translations and a numbered text table. kEntries
 * is the fixed list, and m_captions is a parallel list seeded with the built-in texts and
 * rewritten by CatalogTranslator. GetMsgText and GetLangText also consult the language file on
 * each call. LoadLangTxt fills the numbered table from the text file, one line per number, and
 * falls back to built-in defaults when the file cannot be read.
 */
#include "i18n/message_catalog.h"

#include "common/errors.h"
#include "common/gbk.h"
#include "i18n/language.h"
#include "i18n/untMultiLang.h"
#include "storage/profile_file.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <stdexcept>

namespace rw {

namespace {
// In the order of the data module's message menu.
const CatalogEntry kEntries[] = {
    {"N_NameOrPwdNoEmpt", "用户名或密码不能为空", "grp3"},
    {"N_TwoPwdNotSame", "两次输入的密码不一致。", "grp3"},
    {"N_NameOrPwdMistake", "用户名或密码错误。", "grp3"},
    {"N_ClrNAndPwdYN", "用户名和密码将被清空,确定要继续？", "grp3"},
    {"N_InvalidSubnetMask", "无效的子网掩码!", "grp3"},
    {"N_InvalidDefGateway", "无效的默认网关。", "grp3"},
    {"N_InvalidIPAndSubnet", "无效IP地址和子网掩码合并。", "grp3"},
    {"N_SubnetMask", "子网掩码", "grp2"},
    {"N_DefGateway", "默认网关", "grp2"},
    {"N_NewIPAddr", "新IP地址", "grp2"},
    {"N_RealDelDevice", "确实要删除该设备吗？", "grp2"},
    {"N_SetSuccMualAdd", "设置成功,共 %d 台设备.", "grp2"},
    {"N_InvalidIPaddrReEnt", "IP地址无效,请重新输入!", "grp2"},
    {"N_PlsReEnter", "，请重新输入!", "grp2"},
    {"N_InvalidIPNot127", "以127开头的ip地址无效,它保留用作环回地址,请指定一个1~223的值", "grp2"},
    {"N_InvalidIPBg223", "不是一个有效的项目,请指定一个1~223的值", "grp2"},
    {"N_NoItemToSave", "列表为空不能导出!", "grp2"},
    {"N_Records", "记录数:", "grp2"},
    {"N_RealDelRecords", "确实要删除这些记录吗？", "grp2"},
    {"N_DelErrReason", "删除出错，原因：", "grp2"},
    {"N_T2MustBgT1", "结束时间应大于开始时间", "grp2"},
    {"N_PlsWait", "，请稍后．．．", "grp2"},
    {"N_InCheckIP", "正在判断IP地址", "grp2"},
    {"N_IpAddrRept1and2", "新IP地址第:%d行，与第%d行重复.", "grp2"},
    {"N_InvalidIPReEnt_Ps", "IP地址: %s 输入不合法，请重新输入.", "grp2"},
    {"N_IPConflictReEnt_Ps", "IP地址: %s 与局域网计算机或设备冲突,请重新输入.", "grp2"},
    {"N_IPCheckFinish", "IP地址判断完毕.", "grp2"},
    {"N_NoChgIP", "你没有更改IP地址", "grp2"},
    {"N_InSettingIP", "IP地址设置中", "grp2"},
    {"N_SetDownIPAddr", "ip地址范围将超过254，请减小开始地址.", "grp2"},
    {"N_Status", "修改状态", "grp2"},
    {"N_InSetIpAddrNoExit", "设置IP过程中不可退出，请先取消!", "grp2"},
    {"N_Success", "成功", "grp2"},
    {"N_Failed", "失败", "grp2"},
    {"N_RealAbortChange", "真的要中止修改吗？", "grp2"},
    {"N_IPSetFinish", "IP地址设置完毕.", "grp2"},
    {"N_RealDelFinishLine", "真的要删第所有成功行吗？", "grp2"},
    {"N_IPAddrNoEmpty", "开始IP地址不能为空!", "grp2"},
    {"N_GetIpFieldFailed", "获得ip字段出错!", "grp2"},
    {"N_ClrFinishLineCanEdt", "清空后，所有成功行也会被修改，真的要清空所有状态吗？", "grp2"},
    {"N_ClrFromThis", "此操作将清空从该行开始的新IP地址，是否继续？", "grp2"},
    {"N_NoLengthBg21", "长度不能超过21个字符.", "grp2"},
    {"N_NoHaveSpace", "中不能包含空格.", "grp2"},
    {"N_NoEmpty", "不能为空。", "grp2"},
    {"N_IpConflictCon_Ps", "IP地址: %s 与局域网计算机或设备冲突,是否继续？", "grp2"},
    {"N_Restart", "设备重启中", "grp2"},
    {"N_InSetRestartNoExit", "重启设备过程中不可退出，请先取消!", "grp2"},
    {"N_RestartSetFinish", "设备重启完毕.", "grp2"},
    {"N_DeviceNum", "设备数量：", ""},
    {"N_IPAddr", "IP地址", ""},
    {"N_MACAddr", "MAC地址", ""},
    {"N_Description", "备注", ""},
    {"N_OptSuccess", "操作成功！", ""},
    {"N_OptFailed", "操作失败！", ""},
    {"N_NetWorkErr", "网络连接故障，请检查您的网口！", ""},
    {"N_Switch", "交换机", ""},
    {"N_actStartWebServiceSuccess", "设置WEB服务成功", ""},
    {"N_LostSysFile", "系统文件丢失!", ""},
    {"N_TimeOut", "访问设备超时!", ""},
    {"N_ConfirmDelAlarm", "确实要删除表框中的告警吗？", ""},
    {"N_SearchFirst", "请先搜索设备！", ""},
    {"N_YNSaveTopology", "确实要保存此设备图形排列？", ""},
    {"N_FExistsOverflow", "将覆盖之前保存的图形排列，是否继续？", ""},
    {"N_ConfirmDelTopology", "确实要删除此排列吗？", ""},
    {"N_FileNotExists", "不存在此设备成形,请重新检查!", ""},
    {"N_AllDevice", "全部设备", ""},
    {"N_AlarmLogSaved", "告警日志已保存。", ""},
    {"N_AllConsole", "全部控制台", ""},
    {"N_ConsoleColumn", "控制台", ""},
    {"N_AlarmLogOffline", "告警日志离线，报警保留在列表中：", ""},
    {"N_SavePath", "保存路径：", ""},
    {"N_AlarmJournal", "未保存告警", ""},
    {"N_PrevRunAlarms_Pd", "%d 条告警来自上次运行（退出前未及保存）", ""},
    {"N_PrevRunDropped_Pd", "；另有 %d 条超出告警保护文件的上限，已丢弃", ""},
    {"N_JournalFull_Pd", "%d 条告警未记入告警保护文件（已满），若程序在下次保存前退出将丢失", ""},
    {"N_NotSupportFileFmt", "不支持该文件格式!", ""},
    {"N_ExportTopology", "网络拓扑导出", ""},
    {"N_SupportFileType", "所有支持文件类型", ""},
    {"N_PicZmOutNoSupp", "当图标放大之后，不能保存为%s格式！", ""},
    {"N_ResetSettings", "确实要恢复出厂设置吗？", ""},
    {"N_DeviceName", "设备名称", ""},
    {"N_DeviceNo", "设备编号", ""},
    {"N_MonitorIPAddr", "监控IP地址", ""},
    {"N_IPRepeat", "设备IP地址重复", ""},
    {"N_MacRepeat", "设备MAC地址重复", ""},
    {"N_IPRepeatWantReset", "有两个或以上的设备IP地址重复,请重新设置", ""},
    {"N_MACRepeatWantReset", "有两个或以上的设备MAC地址重复,请重新设置", ""},
    {"N_InAnalysisPICT", "正在分析图形，请稍后...", ""},
    {"N_InRankPICT", "正在排列图形，请稍后...", ""},
    {"N_INMovePICT", "正在移动图形，请稍后...", ""},
    {"N_HideLeftList", "隐藏左列表", ""},
    {"N_ViewLeftList", "显示左列表", ""},
    {"N_HideAlarmList", "隐藏告警列表", ""},
    {"N_ViewAlarmList", "显示告警列表", ""},
    {"N_All", "全部", ""},
    {"N_OptErrReason", "操作出错，原因：", ""},
    {"N_FileExistsOverYN", "文件已经存在,是否覆盖?", ""},
    {"N_FileOverFaild", "文件覆盖失败!", ""},
    {"N_InSearchPlsWait", "正在搜索请稍后．．．", ""},
    {"N_InAddLine", "正在添加连线", ""},
    {"N_InCheckIPAndMac", "正在检查IP和MAC地址", ""},
    {"N_InProcessPlsWait", "程序正在处理，请稍后．．．", ""},
    {"N_EmptyDirOrNotExists", "目录为空或不存在！", ""},
    {"N_PlsSetTime", "请定定时保存时间！", ""},
    {"N_PlsSelADir", "请选择一个目录", ""},
    {"N_SaveSuccess", "保存成功!", ""},
    {"N_InSavePlsWait", "正在保存,请稍后．．．", ""},
    {"N_EmpAftSaveYN", "保存后将清空告警列表，是否继续？", ""},
    {"N_RealDelLine_Pd", "真的要删除第%d行吗?", ""},
    {"N_PlsSelAFile", "请选择一个文件!", ""},
    {"N_MaxSuppDev_Pd", "最多支持%d台设备!", ""},
    {"N_NoLengthBg_Pd", "%s的长度不能超过%d字符!", ""},
    {"N_DeviceType", "设备类型", ""},
    {"N_SingleRing", "单环", ""},
    {"N_CouplingRing", "耦合环", ""},
    {"N_Max_XXIs_Pd", "%s 最大值为： %d", ""},
    {"N_Line", "线", ""},
    {"N_CouplingLine", "耦合线", ""},
    {"N_actStartWebServiceError", "设置WEB服务失败", ""},
    {"N_NoAdapterFound", "未找到网卡！", ""},
    {"N_DevicePrefix_Ps", "设备按前缀匹配：%s*", ""},
    {"N_IpConflictUncheckedCon_Ps", "IP地址: %s 无法检查是否与局域网计算机或设备冲突,是否继续？", ""},
    {"N_PageCertificateRefused_Ps", "证书错误，页面未打开：%s", ""},
    {"N_PageNotDevice_Ps", "只打开设备自己的页面，未打开：%s", ""},
    {"N_OperationRunning", "另一项操作正在进行，请等它结束后再试。", ""},
};

// The two group items of the message menu; they only hold entries.
struct CatalogGroup
{
    // Key stem; the caption key is this plus "_Caption".
    const char *id;
    const char *caption;
    // Matched against CatalogEntry::group to pick the entries shown under this group.
    const char *group;
};
const CatalogGroup kGroups[] = {
    {"N_grp3", "grp3", "grp3"},
    {"N_Group2", "grp2", "grp2"},
};

// The text-table entries that the console reads, with their built-in texts.
struct LangTxtDefaultEntry
{
    // 1-based number as used by LangTxt; it fills slot n - 1 of m_langTxt.
    int n;
    const char *text;
};
const LangTxtDefaultEntry kLangTxtDefaults[] = {
    {32, "环路端口"},
    {33, "端口"},
    {179, "电源消息"},
    {180, "环路端口消息"},
    {186, "普通端口消息"},
    {189, "掉线"},
    {190, "第一路电源不正常"},
    {191, "第二路电源不正常"},
    {205, "检测到新设备"},
    {206, "建议重新搜索设备"},
    {247, "IP地址与局域网计算机或设备冲突,请重新输入"},
    {248, "IP地址冲突"},
    {352, "第一路电源恢复正常"},
    {353, "第二路电源恢复正常"},
    {379, "IO告警"},
    {380, "告警:1上电"},
    {381, "告警:0掉电"},
};

// A linear strcmp search, so matches are exact and case-sensitive. The position found indexes both
// kEntries and m_captions, which are built in the same order. An unknown id gives -1.
int indexOf(const char *id)
{
    const std::span<const CatalogEntry> all(kEntries);
    for (size_t i = 0; i < all.size(); ++i)
        if (std::strcmp(all[i].id, id) == 0)
            return int(i);
    return -1;
}

QString captionKey(const char *id)
{
    return QString::fromLatin1(id) + QStringLiteral("_Caption");
}

} // namespace

// The message menu's translator: the group items and the entries in menu
// order (each group item followed by its entries, then the entries outside
// the groups), with the key and value rules of every menu translator.
class CatalogTranslator : public TMulLang
{
public:
    explicit CatalogTranslator(MessageCatalog *catalog) : TMulLang(catalog), m_catalog(catalog) {}

    // Order: each group caption, then that group's entries, then the entries with no group. Each
    // lookup passes the current caption as default, so a second run starts from already translated
    // text.
    void Translate() override
    {
        const std::span<const CatalogEntry> all(kEntries);
        for (size_t g = 0; g < std::size(kGroups); ++g) {
            QString &caption = m_catalog->m_groupCaptions[int(g)];
            caption = translateText(captionKey(kGroups[g].id), caption);
            for (size_t i = 0; i < all.size(); ++i)
                if (std::strcmp(all[i].group, kGroups[g].group) == 0)
                    translateEntry(i);
        }
        for (size_t i = 0; i < all.size(); ++i)
            if (!*all[i].group)
                translateEntry(i);
    }

private:
    void translateEntry(size_t i)
    {
        QString &caption = m_catalog->m_captions[int(i)];
        caption = translateText(captionKey(kEntries[i].id), caption);
    }

    MessageCatalog *m_catalog;
};

MessageCatalog::MessageCatalog(const Language *language, QObject *parent)
    : QObject(parent), m_language(language), m_langTxt(LangTxtCount)
{
    setObjectName(QStringLiteral("frmDM"));
    // Pushing in kEntries order is what keeps m_captions parallel to kEntries for indexOf.
    for (const CatalogEntry &e : kEntries)
        m_captions.push_back(QString::fromUtf8(e.defaultText));
    for (const CatalogGroup &g : kGroups)
        m_groupCaptions.push_back(QString::fromLatin1(g.caption));
    auto *translator = new CatalogTranslator(this);
    translator->setObjectName(QStringLiteral("mLangMsgs"));
    // mLangMsgs points at the translator bound to this catalog, which writes directly into
    // m_captions and m_groupCaptions.
    mLangMsgs = translator;
}

MessageCatalog::~MessageCatalog() = default;

std::span<const CatalogEntry> MessageCatalog::entries()
{
    return kEntries;
}

const CatalogEntry *MessageCatalog::find(const char *id)
{
    const int i = indexOf(id);
    return i >= 0 ? &kEntries[i] : nullptr;
}

QString MessageCatalog::defaultText(const char *id)
{
    const CatalogEntry *e = find(id);
    return e ? QString::fromUtf8(e->defaultText) : QString();
}

QString MessageCatalog::caption(const char *id) const
{
    const int i = indexOf(id);
    return i >= 0 ? m_captions.at(i) : QString();
}

QString MessageCatalog::GetMsgText(const char *id) const
{
    const int i = indexOf(id);
    if (i < 0)
        return {};
    // The current caption becomes the default for the file lookup under section TfrmDM, so a file
    // entry overrides even an already translated caption.
    const QString result = m_captions.at(i);
    if (!m_language)
        return result;
    return GetLangText(QStringLiteral("TfrmDM"), QString::fromLatin1(id), result);
}

QString MessageCatalog::GetLangText(const QString &section, const QString &id, const QString &defaultText) const
{
    if (!m_language)
        return defaultText;
    const QString name = m_language->langFile().trimmed();
    if (name.isEmpty())
        return defaultText;
    const QString path = m_language->langFilePath();
    try {
        // A missing file reads as empty; one that is there but cannot be
        // opened is a failure worth a line in the error log.
        const QFileInfo info(path);
        if (info.exists()) {
            QFile probe(path);
            if (!probe.open(QIODevice::ReadOnly))
                throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2")
                                             .arg(path, probe.errorString())
                                             .toStdString());
        }
        // The "_Caption" suffix is added here, so callers pass the bare id.
        return ProfileFile(path).readString(section, id + QStringLiteral("_Caption"), defaultText);
    } catch (const std::exception &e) {
        // The error is logged and swallowed; the caller always receives a string, the default on
        // failure.
        m_language->logError(QStringLiteral("GetLangText error, reason: ") + ErrorText(e));
    }
    return defaultText;
}

QString MessageCatalog::LangTxt(int n) const
{
    // n is 1-based, so LangTxt(1) reads slot 0; a number out of range gives an empty string.
    return n >= 1 && n <= LangTxtCount ? m_langTxt.at(n - 1) : QString();
}

void MessageCatalog::setLangTxt(int n, const QString &text)
{
    // Numbers out of range are ignored.
    if (n >= 1 && n <= LangTxtCount)
        m_langTxt[n - 1] = text;
}

QString MessageCatalog::LangTxtDefault(int n)
{
    // Only numbers listed in kLangTxtDefaults have a built-in text; any other number gives an
    // empty string.
    for (const LangTxtDefaultEntry &d : kLangTxtDefaults)
        if (d.n == n)
            return QString::fromUtf8(d.text);
    return {};
}

void MessageCatalog::LoadLangTxt()
{
    const QString name = m_language ? m_language->langTxtFile().trimmed() : QString();
    QByteArray bytes;
    bool ok = false;
    if (!name.isEmpty()) {
        QFile file(m_language->langTxtFilePath());
        if (file.open(QIODevice::ReadOnly)) {
            bytes = file.readAll();
            ok = file.error() == QFileDevice::NoError;
        }
    }
    // On failure only the listed defaults are written; slots not listed keep what they held,
    // including texts from an earlier load.
    if (!ok) {
        for (const LangTxtDefaultEntry &d : kLangTxtDefaults)
            m_langTxt[d.n - 1] = QString::fromUtf8(d.text);
        return;
    }

    static const QByteArray bom("\xEF\xBB\xBF");
    // A UTF-8 byte-order mark selects UTF-8 and is skipped; without one, every line is decoded as
    // GBK.
    const bool utf8 = bytes.startsWith(bom);
    qsizetype pos = utf8 ? bom.size() : 0;
    // Line n of the file fills slot n, i.e. LangTxt(n + 1): bytes "a\r\nb" give LangTxt(1) = "a"
    // and LangTxt(2) = "b". A final line without a newline still counts. Lines past LangTxtCount
    // are ignored, and a short file leaves the later slots unchanged.
    for (int n = 0; n < LangTxtCount && pos < bytes.size(); ++n) {
        qsizetype lf = bytes.indexOf('\n', pos);
        const qsizetype next = lf < 0 ? bytes.size() : lf + 1;
        qsizetype end = lf < 0 ? bytes.size() : lf;
        // The end > pos test keeps an empty line from looking at the byte before it.
        if (end > pos && bytes[end - 1] == '\r')
            --end;
        const QByteArrayView line(bytes.constData() + pos, end - pos);
        m_langTxt[n] = utf8 ? QString::fromUtf8(line) : fromGbk(line);
        pos = next;
    }
}

} // namespace rw
