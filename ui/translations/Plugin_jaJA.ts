<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Export to Connector...</source>
        <translation>Connector に書き出し...</translation>
    </message>
    <message>
        <source>Export to Connector</source>
        <translation>Connector に書き出し</translation>
    </message>
</context>
<context>
    <name>GCSPUSaveAsVorantidePDFDialog</name>
    <message>
        <source>PDF Settings:</source>
        <translation>PDF 設定：</translation>
    </message>
    <message>
        <source>Pages:</source>
        <translation>ページ：</translation>
    </message>
    <message>
        <source>All</source>
        <translation>すべて</translation>
    </message>
    <message>
        <source>Range:</source>
        <translation>範囲：</translation>
    </message>
    <message>
        <source>e.g. 1-5,8,11-13</source>
        <translation>例：1-5,8,11-13</translation>
    </message>
    <message>
        <source>No PDF Settings found</source>
        <translation>PDF 設定が見つかりません</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>オプション</translation>
    </message>
    <message>
        <source>Include File Package</source>
        <translation>ファイルパッケージを含める</translation>
    </message>
    <message>
        <source>Check this option to deliver an InDesign file Package.</source>
        <translation>InDesign のファイルパッケージを納品するには、このオプションをオンにします。</translation>
    </message>
    <message>
        <source>Hold down the "Alt" key to remove a Connector from the list.</source>
        <translation>一覧から Connector を削除するには、「Alt」キーを押したままにします。</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Export as Vorantide PDF Error</source>
        <translation>Vorantide PDF としての書き出しエラー</translation>
    </message>
    <message>
        <source>Export as Vorantide PDF error</source>
        <translation>Vorantide PDF としての書き出しエラー</translation>
    </message>
    <message>
        <source>PDF settings are missing for </source>
        <translation>次の PDF 設定がありません：</translation>
    </message>
    <message>
        <source>. Launch the Connector manually and try again.</source>
        <translation>。Connector を手動で起動してから、もう一度お試しください。</translation>
    </message>
    <message>
        <source>Unable to remove selected PDF setting.</source>
        <translation>選択した PDF 設定を削除できません。</translation>
    </message>
</context>
<context>
    <name>GCUSPDFSettingsAdjWdt</name>
    <message>
        <source>Bleed:</source>
        <translation>裁ち落とし：</translation>
    </message>
    <message>
        <source>Use Document Bleed Settings</source>
        <translation>ドキュメントの裁ち落とし設定を使用</translation>
    </message>
    <message>
        <source>Include Slug Area (For Bleed)</source>
        <translation>インフォメーション領域を含める（裁ち落とし用）</translation>
    </message>
    <message>
        <source>Print Spreads</source>
        <translation>見開きを印刷</translation>
    </message>
    <message>
        <source>All Printer's Marks</source>
        <translation>すべてのトンボ</translation>
    </message>
    <message>
        <source>Weight:</source>
        <translation>線幅：</translation>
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
        <translation>カラーバー</translation>
    </message>
    <message>
        <source>Page Information</source>
        <translation>ページ情報</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>トリムマーク</translation>
    </message>
    <message>
        <source>Bleed</source>
        <translation>裁ち落とし</translation>
    </message>
    <message>
        <source>Registration</source>
        <translation>レジストレーション</translation>
    </message>
    <message>
        <source>Offset:</source>
        <translation>オフセット：</translation>
    </message>
    <message>
        <source>Select marks to be included in the final PDF.</source>
        <translation>最終的な PDF に含めるマークを選択します。</translation>
    </message>
    <message>
        <source>Enter the line weight amount for crop and bleed mark lines.</source>
        <translation>トリムマークと裁ち落としマークの線幅を入力します。</translation>
    </message>
    <message>
        <source>Marks are offset from the page by this value.</source>
        <translation>マークはこの値だけページから離れて配置されます。</translation>
    </message>
    <message>
        <source>Check this option and enter the bleed amount.</source>
        <translation>このオプションをオンにして、裁ち落としの量を入力します。</translation>
    </message>
    <message>
        <source>Check this option to use the bleed amounts defined within the original document</source>
        <translation>元のドキュメントで定義された裁ち落としの量を使用するには、このオプションをオンにします</translation>
    </message>
    <message>
        <source>Check this option to include a slug area in the bleed.</source>
        <translation>裁ち落としにインフォメーション領域を含めるには、このオプションをオンにします。</translation>
    </message>
    <message>
        <source>Check this to print spreads from an InDesign document.</source>
        <translation>InDesign ドキュメントの見開きを印刷するには、これをオンにします。</translation>
    </message>
</context>
</TS>
