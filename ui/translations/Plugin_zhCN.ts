<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Export to Connector...</source>
        <translation>导出到 Connector...</translation>
    </message>
    <message>
        <source>Export to Connector</source>
        <translation>导出到 Connector</translation>
    </message>
</context>
<context>
    <name>GCSPUSaveAsVorantidePDFDialog</name>
    <message>
        <source>PDF Settings:</source>
        <translation>PDF 设置：</translation>
    </message>
    <message>
        <source>Pages:</source>
        <translation>页面：</translation>
    </message>
    <message>
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>Range:</source>
        <translation>范围：</translation>
    </message>
    <message>
        <source>e.g. 1-5,8,11-13</source>
        <translation>例如 1-5,8,11-13</translation>
    </message>
    <message>
        <source>No PDF Settings found</source>
        <translation>未找到 PDF 设置</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>选项</translation>
    </message>
    <message>
        <source>Include File Package</source>
        <translation>包含文件包</translation>
    </message>
    <message>
        <source>Check this option to deliver an InDesign file Package.</source>
        <translation>选中此选项以交付 InDesign 文件包。</translation>
    </message>
    <message>
        <source>Hold down the "Alt" key to remove a Connector from the list.</source>
        <translation>按住“Alt”键可从列表中删除 Connector。</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Export as Vorantide PDF Error</source>
        <translation>导出为 Vorantide PDF 时出错</translation>
    </message>
    <message>
        <source>Export as Vorantide PDF error</source>
        <translation>导出为 Vorantide PDF 时出错</translation>
    </message>
    <message>
        <source>PDF settings are missing for </source>
        <translation>以下项缺少 PDF 设置：</translation>
    </message>
    <message>
        <source>. Launch the Connector manually and try again.</source>
        <translation>。请手动启动 Connector，然后重试。</translation>
    </message>
    <message>
        <source>Unable to remove selected PDF setting.</source>
        <translation>无法删除所选 PDF 设置。</translation>
    </message>
</context>
<context>
    <name>GCUSPDFSettingsAdjWdt</name>
    <message>
        <source>Bleed:</source>
        <translation>出血：</translation>
    </message>
    <message>
        <source>Use Document Bleed Settings</source>
        <translation>使用文档出血设置</translation>
    </message>
    <message>
        <source>Include Slug Area (For Bleed)</source>
        <translation>包含辅助信息区（用于出血）</translation>
    </message>
    <message>
        <source>Print Spreads</source>
        <translation>打印跨页</translation>
    </message>
    <message>
        <source>All Printer's Marks</source>
        <translation>所有印刷标记</translation>
    </message>
    <message>
        <source>Weight:</source>
        <translation>粗细：</translation>
    </message>
    <message>
        <source>0.125 pt</source>
        <translation>0.125 pt</translation>
    </message>
    <message>
        <source>0.25 pt</source>
        <translation>0.25 pt</translation>
    </message>
    <message>
        <source>0.50 pt</source>
        <translation>0.50 pt</translation>
    </message>
    <message>
        <source>Color Bars</source>
        <translation>颜色条</translation>
    </message>
    <message>
        <source>Page Information</source>
        <translation>页面信息</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>裁切</translation>
    </message>
    <message>
        <source>Bleed</source>
        <translation>出血</translation>
    </message>
    <message>
        <source>Registration</source>
        <translation>套准</translation>
    </message>
    <message>
        <source>Offset:</source>
        <translation>位移：</translation>
    </message>
    <message>
        <source>Select marks to be included in the final PDF.</source>
        <translation>选择要包含在最终 PDF 中的标记。</translation>
    </message>
    <message>
        <source>Enter the line weight amount for crop and bleed mark lines.</source>
        <translation>输入裁切标记和出血标记线条的粗细。</translation>
    </message>
    <message>
        <source>Marks are offset from the page by this value.</source>
        <translation>标记与页面之间的位移量。</translation>
    </message>
    <message>
        <source>Check this option and enter the bleed amount.</source>
        <translation>选中此选项并输入出血量。</translation>
    </message>
    <message>
        <source>Check this option to use the bleed amounts defined within the original document</source>
        <translation>选中此选项以使用原始文档中定义的出血量</translation>
    </message>
    <message>
        <source>Check this option to include a slug area in the bleed.</source>
        <translation>选中此选项以在出血中包含辅助信息区。</translation>
    </message>
    <message>
        <source>Check this to print spreads from an InDesign document.</source>
        <translation>选中此项以打印 InDesign 文档中的跨页。</translation>
    </message>
</context>
</TS>
