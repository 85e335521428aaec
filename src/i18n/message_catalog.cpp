#include "i18n/message_catalog.h"

#include <cstring>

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
    {"N_SavePath", "保存路径：", ""},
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
};
} // namespace

std::span<const CatalogEntry> MessageCatalog::entries()
{
    return kEntries;
}

const CatalogEntry *MessageCatalog::find(const char *id)
{
    for (const CatalogEntry &e : kEntries)
        if (std::strcmp(e.id, id) == 0)
            return &e;
    return nullptr;
}

QString MessageCatalog::defaultText(const char *id)
{
    const CatalogEntry *e = find(id);
    return e ? QString::fromUtf8(e->defaultText) : QString();
}

QString MessageCatalog::GetMsgText(const char *id) const
{
    return defaultText(id);
}

} // namespace rw
