<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Body</name>
    <message>
        <source>Tarvoq</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>再開</translation>
    </message>
    <message>
        <source>-</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Orvo Log.</source>
        <translation>Orvoログ表示</translation>
    </message>
    <message>
        <source>Select Schedule (CSV)</source>
        <translation>測定計画(CSV)選択</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>読込</translation>
    </message>
    <message>
        <source>New Top</source>
        <translation>先頭に追加</translation>
    </message>
    <message>
        <source>New Bottom</source>
        <translation>末尾に追加</translation>
    </message>
    <message>
        <source>Show Cut Buffer</source>
        <translation>カットバッファ表示</translation>
    </message>
    <message>
        <source>Come Back at Bottom</source>
        <translation>末尾に戻す</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>全消去</translation>
    </message>
    <message>
        <source>Tarvoq / Cut Buffer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Meas. Schedule</source>
        <translation>測定計画ファイル選択</translation>
    </message>
</context>
<context>
    <name>FileSelect</name>
    <message>
        <source>Select</source>
        <translation>選択</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>LayoutFrame</name>
    <message>
        <source>Frame</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>Unknown command</source>
        <translation>不明なコマンド</translation>
    </message>
</context>
</TS>
