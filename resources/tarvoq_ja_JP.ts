<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Autosave</name>
    <message>
        <source>another session holds it</source>
        <translation>別のセッションが使用中です</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>アクセスが拒否されました</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>不明なエラー</translation>
    </message>
    <message>
        <source>Can&apos;t lock %1 for the schedule&apos;s autosave: %2</source>
        <translation>測定計画の自動保存のため %1 をロックできません: %2</translation>
    </message>
    <message>
        <source>Can&apos;t save the schedule automatically to %1: %2</source>
        <translation>測定計画を %1 に自動保存できません: %2</translation>
    </message>
    <message>
        <source>Can&apos;t write the session marker %1: %2</source>
        <translation>セッションの目印 %1 を書き込めません: %2</translation>
    </message>
    <message>
        <source>Can&apos;t create the folder %1 for the schedule&apos;s autosave: %2</source>
        <translation>測定計画の自動保存用フォルダ %1 を作成できません: %2</translation>
    </message>
</context>
<context>
    <name>Body</name>
    <message>
        <source>Tarvoq</source>
        <translation>Tarvoq</translation>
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
        <translation>Tarvoq / カットバッファ</translation>
    </message>
    <message>
        <source>Select Meas. Schedule</source>
        <translation>測定計画ファイル選択</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>Resume the stopped entry at the step it had reached.</source>
        <translation>停止したエントリを、到達していた段階から再開します。</translation>
    </message>
    <message>
        <source>This(here)</source>
        <translation>この(続き)</translation>
    </message>
    <message>
        <source>Measure the stopped entry again from its beginning.</source>
        <translation>停止したエントリを最初から測定し直します。</translation>
    </message>
    <message>
        <source>This(Begin)</source>
        <translation>この(最初)</translation>
    </message>
    <message>
        <source>Leave the stopped entry as it is and go on with the next entry.</source>
        <translation>停止したエントリはそのままにして、次のエントリから続けます。</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>次</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>検査</translation>
    </message>
    <message>
        <source>Show Exec. Stat.</source>
        <translation>実行状況表示</translation>
    </message>
    <message>
        <source>Clear on Load</source>
        <translation>読込時に消去</translation>
    </message>
    <message>
        <source>Ending on %1.</source>
        <translation>%1 により終了します。</translation>
    </message>
    <message>
        <source>The schedule could not be left for the next start.</source>
        <translation>測定計画を次回の起動のために残せませんでした。</translation>
    </message>
    <message>
        <source>Come Back</source>
        <translation>戻す</translation>
    </message>
    <message>
        <source>In.U.</source>
        <translation>上挿入</translation>
    </message>
    <message>
        <source>In.D.</source>
        <translation>下挿入</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>切取</translation>
    </message>
    <message>
        <source>csv, UTF-8 (*.csv)</source>
        <translation>csv, UTF-8 (*.csv)</translation>
    </message>
    <message>
        <source>csv, Shift-JIS/CP932 (*.csv)</source>
        <translation>csv, Shift-JIS/CP932 (*.csv)</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>ログ</translation>
    </message>
    <message>
        <source>Execution Status</source>
        <translation>実行状況</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>新規(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>開く(&amp;O)...</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>最近使ったファイル(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>保存(&amp;S)</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>名前を付けて保存(&amp;A)...</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>終了(&amp;Q)</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>編集(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>元に戻す(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>やり直し(&amp;R)</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>切取(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>複写(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>貼り付け(&amp;P)</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>削除(&amp;D)</translation>
    </message>
    <message>
        <source>Move &amp;Up</source>
        <translation>上へ移動(&amp;U)</translation>
    </message>
    <message>
        <source>Move Do&amp;wn</source>
        <translation>下へ移動(&amp;W)</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>表示(&amp;V)</translation>
    </message>
    <message>
        <source>Schedule as &amp;Table</source>
        <translation>測定計画を表で表示(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Run</source>
        <translation>実行(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;Check</source>
        <translation>検査(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Start</source>
        <translation>開始(&amp;S)</translation>
    </message>
    <message>
        <source>S&amp;top</source>
        <translation>停止(&amp;T)</translation>
    </message>
    <message>
        <source>Stop &amp;after this entry</source>
        <translation>このエントリの後で停止(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Resume</source>
        <translation>再開(&amp;R)</translation>
    </message>
    <message>
        <source>New</source>
        <translation>新規</translation>
    </message>
    <message>
        <source>Save the schedule?</source>
        <translation>測定計画を保存しますか？</translation>
    </message>
    <message>
        <source>The schedule has changed since it was last saved. Save the changes?</source>
        <translation>測定計画は最後の保存の後に変更されています。変更を保存しますか？</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>貼り付け</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Move Up</source>
        <translation>上へ移動</translation>
    </message>
    <message>
        <source>Move Down</source>
        <translation>下へ移動</translation>
    </message>
    <message>
        <source>Stop after this entry</source>
        <translation>このエントリの後で停止</translation>
    </message>
    <message>
        <source>Lets the entry being measured finish, then stops the run.</source>
        <translation>測定中のエントリを終えてから実行を停止します。</translation>
    </message>
    <message>
        <source>%v of %m entries</source>
        <translation>%v / %m エントリ</translation>
    </message>
    <message>
        <source>Check: %1 errors, %2 warnings in %3 entries.</source>
        <translation>検査: %3 エントリにエラー %1 件、警告 %2 件。</translation>
    </message>
    <message>
        <source>Check found errors</source>
        <translation>検査でエラーが見つかりました</translation>
    </message>
    <message>
        <source>The check found errors in the schedule (see the Check window). Run it anyway?</source>
        <translation>検査で測定計画にエラーが見つかりました（検査ウィンドウを参照）。それでも実行しますか？</translation>
    </message>
    <message>
        <source>Run anyway</source>
        <translation>それでも実行</translation>
    </message>
    <message>
        <source>Started although the check found errors.</source>
        <translation>検査でエラーが見つかりましたが開始しました。</translation>
    </message>
    <message>
        <source>Schedule: ~%1</source>
        <translation>測定計画: 約 %1</translation>
    </message>
    <message>
        <source>elapsed %1, remaining ~%2, ends ~%3</source>
        <translation>経過 %1、残り約 %2、終了予定 %3 頃</translation>
    </message>
    <message>
        <source>elapsed %1</source>
        <translation>経過 %1</translation>
    </message>
    <message>
        <source>The target is ready again. Entry %1, which was interrupted, is measured again in %2 s and the schedule goes on.</source>
        <translation>測定対象が再び準備できました。中断されたエントリ %1 を %2 秒後に測定し直し、測定計画を続けます。</translation>
    </message>
    <message>
        <source>Target back</source>
        <translation>測定対象が復帰</translation>
    </message>
    <message>
        <source>Redo entry %1</source>
        <translation>エントリ %1 を測定し直す</translation>
    </message>
    <message>
        <source>The run history cannot be written (%1); runs go on without it.</source>
        <translation>実行履歴を書き込めません（%1）。履歴なしで実行を続けます。</translation>
    </message>
    <message>
        <source>History</source>
        <translation>履歴</translation>
    </message>
    <message>
        <source>The runs so far: their entries, times and outcomes.</source>
        <translation>これまでの実行: エントリ、時刻、結果。</translation>
    </message>
    <message>
        <source>The schedule cannot be saved aside (%1); your schedule file is not touched.</source>
        <translation>測定計画を控えとして保存できません（%1）。測定計画ファイルには手を付けていません。</translation>
    </message>
    <message>
        <source>Restore the schedule?</source>
        <translation>測定計画を復元しますか？</translation>
    </message>
    <message>
        <source>The session started %1 ended unexpectedly. Restore the schedule it was editing?</source>
        <translation>%1 に始まったセッションが予期せず終了しました。そのとき編集していた測定計画を復元しますか？</translation>
    </message>
    <message>
        <source>The session started %1 was ended by %2 and left its schedule. Restore the schedule it was editing?</source>
        <translation>%1 に始まったセッションは %2 により終了し、測定計画を残しました。そのとき編集していた測定計画を復元しますか？</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>復元</translation>
    </message>
    <message>
        <source>Restore and run from entry %1</source>
        <translation>復元してエントリ %1 から実行</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>破棄</translation>
    </message>
    <message>
        <source>Restored %1 entries of the session that ended unexpectedly.</source>
        <translation>予期せず終了したセッションの %1 エントリを復元しました。</translation>
    </message>
    <message>
        <source>Put Back</source>
        <translation>測定計画に戻す</translation>
    </message>
    <message>
        <source>Timeline</source>
        <translation>タイムライン</translation>
    </message>
    <message>
        <source>Shows the run&apos;s entries on the clock, with their estimates.</source>
        <translation>実行したエントリを時刻に沿って、見積もりと並べて表示します。</translation>
    </message>
    <message>
        <source>Run Timeline</source>
        <translation>実行のタイムライン</translation>
    </message>
</context>
<context>
    <name>Check</name>
    <message>
        <source>Block %1 ends at %2 eV, out of the range of %3 (%4 to %5 eV); change the blocks or the crystal.</source>
        <translation>ブロック %1 の終点 %2 eV は %3 の範囲（%4～%5 eV）の外です。ブロックか分光結晶を変えてください。</translation>
    </message>
    <message>
        <source>Block %1 starts at %2 eV, out of the range of %3 (%4 to %5 eV); change the blocks or the crystal.</source>
        <translation>ブロック %1 の始点 %2 eV は %3 の範囲（%4～%5 eV）の外です。ブロックか分光結晶を変えてください。</translation>
    </message>
    <message>
        <source>Block %1 ends at %2 eV, where %3 has no Bragg angle; change the blocks or the crystal.</source>
        <translation>ブロック %1 の終点 %2 eV では %3 のブラッグ角がありません。ブロックか分光結晶を変えてください。</translation>
    </message>
    <message>
        <source>Block %1 starts at %2 eV, where %3 has no Bragg angle; change the blocks or the crystal.</source>
        <translation>ブロック %1 の始点 %2 eV では %3 のブラッグ角がありません。ブロックか分光結晶を変えてください。</translation>
    </message>
</context>
<context>
    <name>CheckWindow</name>
    <message>
        <source>Check of the Schedule</source>
        <translation>測定計画の検査</translation>
    </message>
    <message>
        <source>Not checked yet.</source>
        <translation>まだ検査していません。</translation>
    </message>
    <message>
        <source>Click a line to show its entry.</source>
        <translation>行をクリックするとそのエントリを表示します。</translation>
    </message>
    <message>
        <source>Entry</source>
        <translation>エントリ</translation>
    </message>
    <message>
        <source>Field</source>
        <translation>項目</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>内容</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>No problems found.</source>
        <translation>問題は見つかりませんでした。</translation>
    </message>
    <message>
        <source>%1 errors, %2 warnings.</source>
        <translation>エラー %1 件、警告 %2 件。</translation>
    </message>
</context>
<context>
    <name>ConnectStat</name>
    <message>
        <source>Disconnected</source>
        <translation>未接続</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>接続</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>接続中</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>接続済み</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>切断</translation>
    </message>
</context>
<context>
    <name>Csv</name>
    <message>
        <source>Header line skipped.</source>
        <translation>見出し行を読み飛ばしました。</translation>
    </message>
    <message>
        <source>Can&apos;t open %1 to read: %2</source>
        <translation>%1 を読み込み用に開けません: %2</translation>
    </message>
    <message>
        <source>%1 is not a schedule file: it holds binary data. Nothing was loaded.</source>
        <translation>%1 は測定計画ファイルではありません（バイナリデータを含みます）。何も読み込んでいません。</translation>
    </message>
    <message>
        <source>%1 holds no entries.</source>
        <translation>%1 にはエントリがありません。</translation>
    </message>
    <message>
        <source>%1 read as %2.</source>
        <translation>%1 を %2 として読み込みました。</translation>
    </message>
    <message>
        <source>%1 holds %2 character(s) that are not valid %3; each was replaced by U+FFFD.</source>
        <translation>%1 には %3 として正しくない文字が %2 個あります。それぞれ U+FFFD に置き換えました。</translation>
    </message>
    <message>
        <source>%1 holds %2 character(s) that are not valid %3, on line(s) %4; each was replaced by U+FFFD.</source>
        <translation>%1 の %4 行目に %3 として正しくない文字が %2 個あります。それぞれ U+FFFD に置き換えました。</translation>
    </message>
    <message>
        <source>%1 read as UTF-8 (byte order mark dropped).</source>
        <translation>%1 を UTF-8 として読み込みました（バイトオーダーマークは除きました）。</translation>
    </message>
    <message>
        <source>%1 read as UTF-8.</source>
        <translation>%1 を UTF-8 として読み込みました。</translation>
    </message>
    <message>
        <source>%1 read as Shift-JIS (CP932).</source>
        <translation>%1 を Shift-JIS (CP932) として読み込みました。</translation>
    </message>
    <message>
        <source>%1 is neither clean UTF-8 nor Shift-JIS (CP932); read as %2, some characters may be wrong.</source>
        <translation>%1 は正しい UTF-8 でも Shift-JIS (CP932) でもありません。%2 として読み込みました。一部の文字が正しくない可能性があります。</translation>
    </message>
    <message>
        <source>Shift-JIS (CP932)</source>
        <translation>Shift-JIS (CP932)</translation>
    </message>
    <message>
        <source>UTF-8</source>
        <translation>UTF-8</translation>
    </message>
    <message>
        <source>entry %1 holds half of a UTF-16 surrogate pair, which is no character</source>
        <translation>エントリ %1 は UTF-16 サロゲートペアの片方だけを含みます。これは文字ではありません</translation>
    </message>
    <message>
        <source>Shift-JIS (CP932) is not available</source>
        <translation>Shift-JIS (CP932) は使えません</translation>
    </message>
    <message>
        <source>entry %1 holds characters that Shift-JIS (CP932) cannot hold: %2</source>
        <translation>エントリ %1 は Shift-JIS (CP932) で表せない文字を含みます: %2</translation>
    </message>
    <message>
        <source>Can&apos;t write %1: %2. The file was left as it was.</source>
        <translation>%1 を書き込めません: %2。ファイルは元のままです。</translation>
    </message>
    <message>
        <source>Can&apos;t open %1 to append: %2</source>
        <translation>%1 を追記用に開けません: %2</translation>
    </message>
    <message>
        <source>Can&apos;t open %1 to write: %2</source>
        <translation>%1 を書き込み用に開けません: %2</translation>
    </message>
    <message>
        <source>Appended to %1 as %2.</source>
        <translation>%1 に %2 として追記しました。</translation>
    </message>
    <message>
        <source>%1 written as %2.</source>
        <translation>%1 を %2 として書き込みました。</translation>
    </message>
    <message>
        <source>Schedule file</source>
        <translation>測定計画ファイル</translation>
    </message>
</context>
<context>
    <name>EntryListView</name>
    <message>
        <source>started %1</source>
        <translation>開始 %1</translation>
    </message>
    <message>
        <source>ended %1</source>
        <translation>終了 %1</translation>
    </message>
    <message>
        <source>took %1</source>
        <translation>所要 %1</translation>
    </message>
    <message>
        <source>estimate %1</source>
        <translation>見積もり %1</translation>
    </message>
</context>
<context>
    <name>EntryValue</name>
    <message>
        <source>Holder No. or Sample ID must be specified.</source>
        <translation>ホルダ番号か試料IDのどちらかは必ず指定する必要が有ります。</translation>
    </message>
    <message>
        <source>Target Element must be specified.</source>
        <translation>対象元素は必ず指定する必要が有ります。</translation>
    </message>
    <message>
        <source>Block count &quot;%1&quot; is out of range 1 to %2; %3 blocks kept.</source>
        <translation>ブロック数 &quot;%1&quot; は 1～%2 の範囲外です。ブロック数 %3 のままにします。</translation>
    </message>
    <message>
        <source>Line %1 holds %2 of the %3 fields of a schedule line; the missing fields keep a new entry&apos;s values.</source>
        <translation>%1 行目には測定計画の行の %3 項目中 %2 項目しかありません。欠けた項目は新しいエントリの値になります。</translation>
    </message>
    <message>
        <source>The values list holds %1 of the %2 fields of a schedule line; the missing fields keep their values.</source>
        <translation>値の並びには測定計画の行の %2 項目中 %1 項目しかありません。欠けた項目は元の値のままです。</translation>
    </message>
    <message>
        <source>Line %1 holds %2 of %3 blocks; the other blocks keep a new entry&apos;s values.</source>
        <translation>%1 行目には %3 ブロック中 %2 ブロックしかありません。残りのブロックは新しいエントリの値になります。</translation>
    </message>
    <message>
        <source>The values list holds %1 of %2 blocks; the other blocks keep their values.</source>
        <translation>値の並びには %2 ブロック中 %1 ブロックしかありません。残りのブロックは元の値のままです。</translation>
    </message>
    <message>
        <source>Line %1, %2: &quot;%3&quot; is not one of the choices (%4); &quot;%5&quot; is shown instead.</source>
        <translation>%1 行目、%2: &quot;%3&quot; は選択肢（%4）のどれでもありません。代わりに &quot;%5&quot; を表示しています。</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; is not one of the choices (%3); &quot;%4&quot; is shown instead.</source>
        <translation>%1: &quot;%2&quot; は選択肢（%3）のどれでもありません。代わりに &quot;%4&quot; を表示しています。</translation>
    </message>
</context>
<context>
    <name>ExecCtrl</name>
    <message>
        <source>Main Th is Moving</source>
        <translation>主軸移動中</translation>
    </message>
    <message>
        <source>Target is Ready</source>
        <translation>測定対象準備完了</translation>
    </message>
    <message>
        <source>In XAFS Meas</source>
        <translation>XAFS測定中</translation>
    </message>
    <message>
        <source>Error In Starting XAFS Meas</source>
        <translation>XAFS測定の開始でエラー</translation>
    </message>
</context>
<context>
    <name>HistoryEntryModel</name>
    <message>
        <source>Move ended %1
Measurement started %2
Measurement ended %3</source>
        <translation>移動終了 %1
測定開始 %2
測定終了 %3</translation>
    </message>
</context>
<context>
    <name>HistoryMessageModel</name>
    <message>
        <source>sent</source>
        <translation>送信</translation>
    </message>
    <message>
        <source>received</source>
        <translation>受信</translation>
    </message>
</context>
<context>
    <name>HistoryRunModel</name>
    <message>
        <source>%1
SHA-256 %2</source>
        <translation>%1
SHA-256 %2</translation>
    </message>
</context>
<context>
    <name>HistorySpool</name>
    <message>
        <source>The history&apos;s local spool %1 cannot be written (%2); runs go on without a history.</source>
        <translation>履歴のローカルスプール %1 に書き込めません（%2）。履歴なしで実行を続けます。</translation>
    </message>
    <message>
        <source>The history server %1 refuses the history (%2); it is held locally in %3.</source>
        <translation>履歴サーバー %1 が履歴を受け付けません（%2）。履歴は %3 にローカルで保持しています。</translation>
    </message>
    <message>
        <source>The history server %1 cannot be reached (%2); the history is held locally and sent when the server is back.</source>
        <translation>履歴サーバー %1 に接続できません（%2）。履歴はローカルで保持し、サーバーが戻ったら送ります。</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>応答なし</translation>
    </message>
    <message>
        <source>The history held locally has reached the server %1.</source>
        <translation>ローカルで保持していた履歴がサーバー %1 に届きました。</translation>
    </message>
</context>
<context>
    <name>HistoryWindow</name>
    <message>
        <source>History of Runs</source>
        <translation>実行の履歴</translation>
    </message>
    <message>
        <source>Select a run to show its entries.</source>
        <translation>実行を選ぶとそのエントリを表示します。</translation>
    </message>
    <message>
        <source>Started</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>Ended</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>測定計画</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>結果</translation>
    </message>
    <message>
        <source>Started by</source>
        <translation>開始元</translation>
    </message>
    <message>
        <source>The entries of the selected run.</source>
        <translation>選んだ実行のエントリ。</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>理由</translation>
    </message>
    <message>
        <source>Values</source>
        <translation>値</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>Writes the selected run&apos;s entries to a CSV file.</source>
        <translation>選んだ実行のエントリを CSV ファイルに書き出します。</translation>
    </message>
    <message>
        <source>Export CSV</source>
        <translation>CSV 書き出し</translation>
    </message>
    <message>
        <source>No runs yet.</source>
        <translation>まだ実行はありません。</translation>
    </message>
    <message>
        <source>No history.</source>
        <translation>履歴はありません。</translation>
    </message>
    <message>
        <source>Export the Run&apos;s Entries</source>
        <translation>実行のエントリの書き出し</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation>CSV ファイル (*.csv);;すべてのファイル (*)</translation>
    </message>
    <message>
        <source>Exported to %1.</source>
        <translation>%1 に書き出しました。</translation>
    </message>
    <message>
        <source>Could not write %1.</source>
        <translation>%1 を書き込めませんでした。</translation>
    </message>
    <message>
        <source>Outcome:</source>
        <translation>結果:</translation>
    </message>
    <message>
        <source>Shows only the runs that ended so.</source>
        <translation>この結果で終わった実行だけを表示します。</translation>
    </message>
    <message>
        <source>Shows only the runs started on these days, both included.</source>
        <translation>この期間（両日を含む）に開始した実行だけを表示します。</translation>
    </message>
    <message>
        <source>Started from</source>
        <translation>開始日</translation>
    </message>
    <message>
        <source>to</source>
        <translation>から</translation>
    </message>
    <message>
        <source>Entries</source>
        <translation>エントリ</translation>
    </message>
    <message>
        <source>Exchanged Lines</source>
        <translation>送受信した行</translation>
    </message>
    <message>
        <source>The lines the selected run sent to the target and received from it.</source>
        <translation>選択した実行が測定対象と送受信した行です。</translation>
    </message>
    <message>
        <source>Appends the selected run&apos;s failed and interrupted entries to the schedule.</source>
        <translation>選択した実行で失敗または中断したエントリを測定計画の末尾に追加します。</translation>
    </message>
    <message>
        <source>Put Back into Schedule</source>
        <translation>測定計画に戻す</translation>
    </message>
    <message>
        <source>No.</source>
        <translation>番号</translation>
    </message>
    <message>
        <source>Element</source>
        <translation>元素</translation>
    </message>
    <message>
        <source>Edge</source>
        <translation>吸収端</translation>
    </message>
    <message>
        <source>Data File</source>
        <translation>データファイル</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>時刻</translation>
    </message>
    <message>
        <source>Direction</source>
        <translation>方向</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>行</translation>
    </message>
    <message>
        <source>All</source>
        <translation>すべて</translation>
    </message>
    <message>
        <source>Finished</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>失敗</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Interrupted</source>
        <translation>中断</translation>
    </message>
    <message>
        <source>No runs match the filter.</source>
        <translation>条件に合う実行はありません。</translation>
    </message>
    <message>
        <source>Entries put back into the schedule: %1.</source>
        <translation>測定計画に戻したエントリ: %1。</translation>
    </message>
    <message>
        <source>Timeline</source>
        <translation>タイムライン</translation>
    </message>
    <message>
        <source>Beamline:</source>
        <translation>ビームライン:</translation>
    </message>
    <message>
        <source>Shows only the runs measured on this beamline.</source>
        <translation>このビームラインで測定した実行だけを表示します。</translation>
    </message>
    <message>
        <source>Beamline</source>
        <translation>ビームライン</translation>
    </message>
</context>
<context>
    <name>LogArea</name>
    <message>
        <source>Log Area</source>
        <translation>ログ</translation>
    </message>
    <message>
        <source>Write To</source>
        <translation>書き込み先</translation>
    </message>
    <message>
        <source>Verbose</source>
        <translation>詳細</translation>
    </message>
    <message>
        <source>Can&apos;t write the log file %1: %2. The log goes on in this window only.</source>
        <translation>ログファイル %1 を書き込めません: %2。ログはこのウィンドウにだけ続けます。</translation>
    </message>
</context>
<context>
    <name>Notifier</name>
    <message>
        <source>Desktop notifications are not available: no notification service and no system tray.</source>
        <translation>デスクトップ通知は使えません（通知サービスもシステムトレイもありません）。</translation>
    </message>
    <message>
        <source>it crashed</source>
        <translation>異常終了しました</translation>
    </message>
    <message>
        <source>it exited with status %1</source>
        <translation>終了コード %1 で終了しました</translation>
    </message>
    <message>
        <source>The notification command %1 failed: %2. Later failures are not reported.</source>
        <translation>通知コマンド %1 が失敗しました: %2。以後の失敗は報告しません。</translation>
    </message>
</context>
<context>
    <name>OneBlock</name>
    <message>
        <source>One Block</source>
        <translation>ブロック</translation>
    </message>
    <message>
        <source>Start Pos.</source>
        <translation>始点</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Start(End) position of a node.&lt;/p&gt;&lt;p&gt;The value can be either absorute one or relative one to the absorption edge.&lt;/p&gt;&lt;p&gt;The relative value is anoted by &apos;R&apos; like &apos;R-100&apos;, &apos;R+100&apos;, and &apos;R1000&apos;.&lt;/p&gt;&lt;p&gt;The description &apos;R+&apos; and &apos;R&apos; mean the same.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;ノードの始点（終点）の位置です。&lt;/p&gt;&lt;p&gt;値は絶対値でも、吸収端からの相対値でも指定できます。&lt;/p&gt;&lt;p&gt;相対値は &apos;R-100&apos;、&apos;R+100&apos;、&apos;R1000&apos; のように &apos;R&apos; を付けて表します。&lt;/p&gt;&lt;p&gt;&apos;R+&apos; と &apos;R&apos; は同じ意味です。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Points</source>
        <translation>刻み数</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&apos;Steps&apos; is the number of the points in the node, while &apos;Delta&apos; is diffrence between two sequential steps in the node.&lt;/p&gt;&lt;p&gt;The &apos;Steps&apos; and &apos;Delta&apos; can not be decided independently, since&lt;/p&gt;&lt;p&gt;when one of &apos;Steps&apos; and &apos;Delta&apos; is selected, another value can be automatically decided,&lt;/p&gt;&lt;p&gt;like as &amp;quot;Delta = ( End - Start ) / Steps&amp;quot; or &amp;quot;Steps = (End - Start) / Delta&amp;quot;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&apos;刻み数&apos; はノード内の点の数、&apos;刻み幅&apos; はノード内で隣り合う二点の差です。&lt;/p&gt;&lt;p&gt;&apos;刻み数&apos; と &apos;刻み幅&apos; は互いに独立には決められません。&lt;/p&gt;&lt;p&gt;一方を決めると、もう一方は自動的に決まります。&lt;/p&gt;&lt;p&gt;&amp;quot;刻み幅 = ( 終点 - 始点 ) / 刻み数&amp;quot; または &amp;quot;刻み数 = ( 終点 - 始点 ) / 刻み幅&amp;quot; です。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>delta</source>
        <translation>刻み幅</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&apos;Steps&apos; is the number of the points in the node, while &apos;Delta&apos; is diffrence between two sequential steps in the node.&lt;/p&gt;&lt;p&gt;The &apos;Steps&apos; and &apos;Delta&apos; can not be decided independently, since&lt;/p&gt;&lt;p&gt;when one of &apos;Steps&apos; and &apos;Delta&apos; is selected, another value can be automatically decided,&lt;/p&gt;&lt;p&gt;like as &amp;quot;Delta = ( End - Start ) / Steps&amp;quot; or &amp;quot;Steps = (End - Start) / Delta&amp;quot;.&lt;/p&gt;&lt;p&gt;&lt;br/&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&apos;刻み数&apos; はノード内の点の数、&apos;刻み幅&apos; はノード内で隣り合う二点の差です。&lt;/p&gt;&lt;p&gt;&apos;刻み数&apos; と &apos;刻み幅&apos; は互いに独立には決められません。&lt;/p&gt;&lt;p&gt;一方を決めると、もう一方は自動的に決まります。&lt;/p&gt;&lt;p&gt;&amp;quot;刻み幅 = ( 終点 - 始点 ) / 刻み数&amp;quot; または &amp;quot;刻み数 = ( 終点 - 始点 ) / 刻み幅&amp;quot; です。&lt;/p&gt;&lt;p&gt;&lt;br/&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
</context>
<context>
    <name>Orvo</name>
    <message>
        <source>Orvo Settings</source>
        <translation>Orvo 設定</translation>
    </message>
    <message>
        <source>Name on Orvoes</source>
        <translation>Orvo 上の名前</translation>
    </message>
    <message>
        <source>Key File Name</source>
        <translation>鍵ファイル名</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>ホスト</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>ポート</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状態</translation>
    </message>
    <message>
        <source>Orvo:</source>
        <translation>Orvo:</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>接続</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>未接続</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Tarvoq: no configuration</source>
        <translation>Tarvoq: 設定がありません</translation>
    </message>
    <message>
        <source>No configuration file was found. Without one the crystals, the choices of an entry and the server&apos;s address are empty.</source>
        <translation>設定ファイルが見つかりません。設定ファイルがないと、分光結晶、エントリの選択肢、サーバーのアドレスが空になります。</translation>
    </message>
    <message>
        <source>Looked for:
%1</source>
        <translation>探した場所:
%1</translation>
    </message>
    <message>
        <source>The demo configuration (%1) works with the relay server and the simulated target started by run.sh.</source>
        <translation>デモ用設定（%1）は run.sh が起動する中継サーバーと模擬測定対象で動作します。</translation>
    </message>
    <message>
        <source>Use the Demo Configuration</source>
        <translation>デモ用設定を使う</translation>
    </message>
    <message>
        <source>Continue Without</source>
        <translation>設定なしで続ける</translation>
    </message>
</context>
<context>
    <name>RunHistory</name>
    <message>
        <source>the SQLite driver of Qt is not installed</source>
        <translation>Qt の SQLite ドライバがインストールされていません</translation>
    </message>
    <message>
        <source>the file cannot be put in WAL mode</source>
        <translation>ファイルを WAL モードにできません</translation>
    </message>
    <message>
        <source>The run history %1 cannot be written (%2); runs go on without it.</source>
        <translation>実行履歴 %1 を書き込めません（%2）。履歴なしで実行を続けます。</translation>
    </message>
    <message>
        <source>not open</source>
        <translation>開いていません</translation>
    </message>
    <message>
        <source>it was written by a newer version of the program (schema step %1; this one knows steps up to %2)</source>
        <translation>このプログラムより新しい版で書かれています（スキーマの段階 %1。この版が知っているのは段階 %2 まで）</translation>
    </message>
    <message>
        <source>its local spool %1 cannot be written: %2</source>
        <translation>ローカルスプール %1 に書き込めません: %2</translation>
    </message>
    <message>
        <source>the URL holds a password; the password goes into the password file (~/.pgpass or the file PGPASSFILE names), never into the URL</source>
        <translation>URL にパスワードが含まれています。パスワードは URL ではなくパスワードファイル（~/.pgpass または PGPASSFILE が指すファイル）に書いてください</translation>
    </message>
    <message>
        <source>the URL is not of the form postgresql://USER@HOST[:PORT]/DBNAME</source>
        <translation>URL が postgresql://USER@HOST[:PORT]/DBNAME の形ではありません</translation>
    </message>
    <message>
        <source>the URL names no database: postgresql://USER@HOST[:PORT]/DBNAME</source>
        <translation>URL にデータベース名がありません: postgresql://USER@HOST[:PORT]/DBNAME</translation>
    </message>
    <message>
        <source>the PostgreSQL driver of Qt is not installed (on Debian: libqt5sql5-psql)</source>
        <translation>Qt の PostgreSQL ドライバがインストールされていません（Debian では libqt5sql5-psql）</translation>
    </message>
</context>
<context>
    <name>RunSession</name>
    <message>
        <source>Relay lost at entry %1</source>
        <translation>エントリ %1 で中継サーバーとの接続が切れました</translation>
    </message>
    <message>
        <source>Relay lost.</source>
        <translation>中継サーバーとの接続が切れました。</translation>
    </message>
    <message>
        <source>Connecting again in %1 s.</source>
        <translation>%1 秒後に再接続します。</translation>
    </message>
    <message>
        <source>No connection to the relay at %1:%2: %3</source>
        <translation>中継サーバー %1:%2 に接続できません: %3</translation>
    </message>
    <message>
        <source>No relay for %1 minutes; the run ends.</source>
        <translation>中継サーバーが %1 分間ありません。実行を終えます。</translation>
    </message>
    <message>
        <source>the target %1 is not on the relay</source>
        <translation>測定対象 %1 が中継サーバーにいません</translation>
    </message>
    <message>
        <source>The target refused &quot;%1&quot;: %2</source>
        <translation>測定対象が &quot;%1&quot; を拒否しました: %2</translation>
    </message>
    <message>
        <source>the target %1 left the relay</source>
        <translation>測定対象 %1 が中継サーバーから離れました</translation>
    </message>
    <message>
        <source>The target could not start: %1</source>
        <translation>測定対象が開始できませんでした: %1</translation>
    </message>
    <message>
        <source>At entry %1, %2</source>
        <translation>エントリ %1 で、%2</translation>
    </message>
    <message>
        <source>Waiting for the target %1 to be ready before starting.</source>
        <translation>開始の前に測定対象 %1 の準備を待っています。</translation>
    </message>
    <message>
        <source>Waiting for the measurement in progress to end before starting.</source>
        <translation>開始の前に進行中の測定の終了を待っています。</translation>
    </message>
    <message>
        <source>Start called off.</source>
        <translation>開始を取りやめました。</translation>
    </message>
    <message>
        <source>Stopping after entry %1.</source>
        <translation>エントリ %1 の後で停止します。</translation>
    </message>
    <message>
        <source>Redo of entry %1 called off.</source>
        <translation>エントリ %1 の測定し直しを取りやめました。</translation>
    </message>
    <message>
        <source>entry %1 (%2)</source>
        <translation>エントリ %1（%2）</translation>
    </message>
    <message>
        <source>entry %1</source>
        <translation>エントリ %1</translation>
    </message>
    <message>
        <source>The run finished: %1 entries in %2.</source>
        <translation>実行が終わりました: %1 エントリ、%2。</translation>
    </message>
    <message>
        <source>The run ended: %1 of %2 entries failed.</source>
        <translation>実行が終わりました: %2 エントリ中 %1 エントリが失敗しました。</translation>
    </message>
    <message>
        <source>The run failed at %1.</source>
        <translation>%1 で実行が失敗しました。</translation>
    </message>
    <message>
        <source>The run was stopped at %1.</source>
        <translation>%1 で実行を停止しました。</translation>
    </message>
    <message>
        <source>The run ended at %1, which was interrupted.</source>
        <translation>%1 が中断され、実行が終わりました。</translation>
    </message>
    <message>
        <source>%1; the run is stopped.</source>
        <translation>%1。実行を停止しました。</translation>
    </message>
    <message>
        <source>%1; the entry was interrupted %2 times and fails, the run goes on with the next.</source>
        <translation>%1。このエントリは %2 回中断されたため失敗とし、次から実行を続けます。</translation>
    </message>
    <message>
        <source>interrupted %1 times: %2</source>
        <translation>%1 回中断: %2</translation>
    </message>
    <message>
        <source>%1; it is measured again once the target is back.</source>
        <translation>%1。測定対象が戻り次第、測定し直します。</translation>
    </message>
    <message>
        <source>Going on after entry %1.</source>
        <translation>エントリ %1 の後から続けます。</translation>
    </message>
    <message>
        <source>Measuring entry %1 again.</source>
        <translation>エントリ %1 を測定し直します。</translation>
    </message>
    <message>
        <source>%1: the target is still busy with what it did before the interruption; entry %2 is measured again once it reports the end.</source>
        <translation>%1: 測定対象は中断前の動作をまだ続けています。その終了が報告され次第、エントリ %2 を測定し直します。</translation>
    </message>
    <message>
        <source>Start is waiting longer than expected: awaiting %1.</source>
        <translation>開始が予定より長く待っています: %1 を待機中。</translation>
    </message>
    <message>
        <source>the end of the measurement</source>
        <translation>測定の終了</translation>
    </message>
    <message>
        <source>the target %1</source>
        <translation>測定対象 %1</translation>
    </message>
    <message>
        <source>Start is waiting longer than expected</source>
        <translation>開始が予定より長く待っています</translation>
    </message>
    <message>
        <source>Entry %1 waits longer than expected for the target to end its earlier move or measurement.</source>
        <translation>エントリ %1 は、測定対象が先の移動か測定を終えるのを予定より長く待っています。</translation>
    </message>
    <message>
        <source>the end of the move</source>
        <translation>移動の終了</translation>
    </message>
    <message>
        <source>the target&apos;s next report</source>
        <translation>測定対象からの次の報告</translation>
    </message>
    <message>
        <source>waiting longer than expected</source>
        <translation>予定より長く待機中</translation>
    </message>
    <message>
        <source>Entry %1 is %2 (estimate %3): awaiting %4.</source>
        <translation>エントリ %1 は %2（見積もり %3）: %4 を待機中。</translation>
    </message>
    <message>
        <source>Entry %1 is %2</source>
        <translation>エントリ %1 は %2</translation>
    </message>
    <message>
        <source>no end of measurement</source>
        <translation>測定の終了がありません</translation>
    </message>
    <message>
        <source>What entry %1 took puts the time still needed at ~%2 (it was ~%3).</source>
        <translation>エントリ %1 の所要時間から、残りの時間を約 %2 と見積もり直しました（それまでは約 %3）。</translation>
    </message>
</context>
<context>
    <name>RunTimeline</name>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>失敗</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Interrupted</source>
        <translation>中断</translation>
    </message>
    <message>
        <source>Redone</source>
        <translation>やり直し</translation>
    </message>
    <message>
        <source>Running</source>
        <translation>実行中</translation>
    </message>
    <message>
        <source>No entry has run yet.</source>
        <translation>まだ実行されたエントリはありません。</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>時刻</translation>
    </message>
    <message>
        <source>Entry of the run</source>
        <translation>実行内のエントリ</translation>
    </message>
    <message>
        <source>Estimate</source>
        <translation>見積もり</translation>
    </message>
    <message>
        <source>Attempts: %1, from %2, %3 in all; the estimates added up to %4.</source>
        <translation>試行 %1 回、%2 から計 %3。見積もりの合計は %4。</translation>
    </message>
    <message>
        <source>Entry %1: %2, from %3 to %4 (%5)</source>
        <translation>エントリ %1: %2、%3 から %4 まで（%5）</translation>
    </message>
    <message>
        <source>Estimated %1</source>
        <translation>見積もり %1</translation>
    </message>
</context>
<context>
    <name>SaveFile</name>
    <message>
        <source>not all of it could be written (the disk may be full)</source>
        <translation>すべてを書き込めませんでした（ディスクがいっぱいかもしれません）</translation>
    </message>
</context>
<context>
    <name>ScanChart</name>
    <message>
        <source>Energy (%1)</source>
        <translation>エネルギー (%1)</translation>
    </message>
    <message>
        <source>Wavelength (%1)</source>
        <translation>波長 (%1)</translation>
    </message>
    <message>
        <source>Bragg angle (%1)</source>
        <translation>ブラッグ角 (%1)</translation>
    </message>
    <message>
        <source>%1 %2 edge at %3 eV.</source>
        <translation>%1 の %2 吸収端は %3 eV。</translation>
    </message>
    <message>
        <source>Quick scan of the target&apos;s standard set: %1.</source>
        <translation>測定対象の標準セットの Quick スキャン: %1。</translation>
    </message>
    <message>
        <source>Step scan of the target&apos;s standard set: %1 points, %2.</source>
        <translation>測定対象の標準セットの Step スキャン: %1 点、%2。</translation>
    </message>
    <message>
        <source>No blocks are sent for this entry.</source>
        <translation>このエントリではブロックを送りません。</translation>
    </message>
    <message>
        <source>Quick scan from %1 to %2 %3 in %4.</source>
        <translation>Quick スキャン: %1～%2 %3 を %4。</translation>
    </message>
    <message>
        <source>Step scan: %1 points in %2 blocks, %3 of measuring.</source>
        <translation>Step スキャン: %2 ブロックで %1 点、測定 %3。</translation>
    </message>
    <message>
        <source>Too many points to mark each one.</source>
        <translation>点が多すぎるため、一点ずつは描きません。</translation>
    </message>
    <message>
        <source>Points marked by the check: %1; point at one for its finding.</source>
        <translation>チェックが指摘した点: %1。点にマウスを置くと指摘を表示します。</translation>
    </message>
    <message>
        <source>Sweep time (s)</source>
        <translation>掃引時間 (秒)</translation>
    </message>
    <message>
        <source>Dwell time (s)</source>
        <translation>1 点の測定時間 (秒)</translation>
    </message>
    <message>
        <source>E - E0 (eV)</source>
        <translation>E - E0 (eV)</translation>
    </message>
    <message>
        <source>k (1/%1)</source>
        <translation>k (1/%1)</translation>
    </message>
    <message>
        <source>Block %1</source>
        <translation>ブロック %1</translation>
    </message>
    <message>
        <source>Planned points</source>
        <translation>予定の測定点</translation>
    </message>
    <message>
        <source>Marked by the check</source>
        <translation>チェックが指摘</translation>
    </message>
    <message>
        <source>%1 %2 edge</source>
        <translation>%1 %2 吸収端</translation>
    </message>
</context>
<context>
    <name>ScheduleEdit</name>
    <message>
        <source>Schedule Editor</source>
        <translation>測定計画</translation>
    </message>
    <message>
        <source>In.U.</source>
        <translation>上挿入</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>複写</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>切取</translation>
    </message>
    <message>
        <source>In.D.</source>
        <translation>下挿入</translation>
    </message>
    <message>
        <source>Exec</source>
        <translation>実行</translation>
    </message>
    <message>
        <source>E.</source>
        <translation>誤</translation>
    </message>
    <message>
        <source>W.</source>
        <translation>警</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Either one is necessary.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;どちらか一方は必須です。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Holder No.</source>
        <translation>ホルダ番号</translation>
    </message>
    <message>
        <source>Sample ID</source>
        <translation>試料ID</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;To identify the sample to beam line staff.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;ビームラインのスタッフが試料を識別するためのものです。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>S001</source>
        <translation>S001</translation>
    </message>
    <message>
        <source>Req. (Eiter)</source>
        <translation>必須（どちらか）</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Target Element is necessary, while proper Edge is selected for the element whenblank.&lt;/p&gt;&lt;p&gt;Target Element can be specified by name, like as &apos;Cu&apos;, or number, like as &apos;29&apos; for Cu.&lt;/p&gt;&lt;p&gt;Target Edge can be specified by name, &apos;K&apos;, &apos;L1&apos;, &apos;L2&apos;, or &apos;L3&apos;, or number 0, 1, 2, or 3 for K, L1, L2, or L3, respectively.&lt;/p&gt;&lt;p&gt;&lt;br/&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;対象元素は必須です。吸収端は空欄のとき元素に合わせて適切に選ばれます。&lt;/p&gt;&lt;p&gt;対象元素は &apos;Cu&apos; のように名前で、または Cu なら &apos;29&apos; のように原子番号で指定できます。&lt;/p&gt;&lt;p&gt;吸収端は &apos;K&apos;、&apos;L1&apos;、&apos;L2&apos;、&apos;L3&apos; の名前で、またはそれぞれ番号 0、1、2、3 で指定できます。&lt;/p&gt;&lt;p&gt;&lt;br/&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Target Element is necessary, while proper Edge is selected for the element whenblank.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;対象元素は必須です。吸収端は空欄のとき元素に合わせて適切に選ばれます。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Target Elm.</source>
        <translation>対象元素</translation>
    </message>
    <message>
        <source>Target Edge</source>
        <translation>吸収端</translation>
    </message>
    <message>
        <source>Cu</source>
        <translation>Cu</translation>
    </message>
    <message>
        <source>Req.</source>
        <translation>必須</translation>
    </message>
    <message>
        <source>Opt.</source>
        <translation>任意</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;A Series of file name is automatically generated when blank.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;空欄のときは連番のファイル名が自動で付けられます。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>ファイル名</translation>
    </message>
    <message>
        <source>Cu-0001.dat</source>
        <translation>Cu-0001.dat</translation>
    </message>
    <message>
        <source>Opt. (Gen. Auto)</source>
        <translation>任意（自動生成）</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;The message is written in Meas. File as a comment.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;この文は測定ファイルにコメントとして書き込まれます。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Sample Description/Comment</source>
        <translation>試料の説明／コメント</translation>
    </message>
    <message>
        <source>Cu Reference</source>
        <translation>Cu Reference</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Select reference sample by name or ID if necessary.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;必要なら参照試料を名前かIDで選んでください。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Ref. Sample</source>
        <translation>参照試料</translation>
    </message>
    <message>
        <source>Opt. (Foil)</source>
        <translation>任意（箔）</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Meas. Dark :&lt;/p&gt;&lt;p&gt;&apos;-&apos; : Depending on situations&lt;/p&gt;&lt;p&gt;&apos;Y&apos; : In Any case&lt;/p&gt;&lt;p&gt;&apos;N&apos; : Never &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;暗電流測定 :&lt;/p&gt;&lt;p&gt;&apos;-&apos; : 状況に応じて&lt;/p&gt;&lt;p&gt;&apos;Y&apos; : 常に行う&lt;/p&gt;&lt;p&gt;&apos;N&apos; : 行わない &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>M. Dark</source>
        <translation>暗電流</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Tuning :&lt;/p&gt;&lt;p&gt;&apos;-&apos; : Depending on situations&lt;/p&gt;&lt;p&gt;&apos;Y&apos; : In Any case&lt;/p&gt;&lt;p&gt;&apos;N&apos; : Never &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;チューニング :&lt;/p&gt;&lt;p&gt;&apos;-&apos; : 状況に応じて&lt;/p&gt;&lt;p&gt;&apos;Y&apos; : 常に行う&lt;/p&gt;&lt;p&gt;&apos;N&apos; : 行わない &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Tuning</source>
        <translation>チューニング</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;As default, a proper Crystal is selected for the target.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;既定では対象に適した結晶が選ばれます。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Mono. Cryst.</source>
        <translation>分光結晶</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;As default, scan-type is &apos;Quick&apos; and meas-mode is &apos;Trans&apos;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;既定のスキャン方式は &apos;Quick&apos;、測定モードは &apos;Trans&apos; です。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Scan Type</source>
        <translation>スキャン方式</translation>
    </message>
    <message>
        <source>Meas. Mode</source>
        <translation>測定モード</translation>
    </message>
    <message>
        <source>Opt. (Q.)</source>
        <translation>任意（Q.）</translation>
    </message>
    <message>
        <source>Opt. (T.)</source>
        <translation>任意（T.）</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;There are 3 ways to setup measurement block.&lt;/p&gt;&lt;p&gt;1. Standard : Select standard setup from XAFS/XANES/EXAFS.&lt;/p&gt;&lt;p&gt;2. Def. File : Select a block-definition file.&lt;/p&gt;&lt;p&gt;3. Def. User : Set up measurement block parameters here. &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;測定ブロックの設定方法は3通りあります。&lt;/p&gt;&lt;p&gt;1. Standard : XAFS/XANES/EXAFS から標準の設定を選ぶ。&lt;/p&gt;&lt;p&gt;2. Def. File : ブロック定義ファイルを選ぶ。&lt;/p&gt;&lt;p&gt;3. Def. User : ここで測定ブロックのパラメータを設定する。 &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Block Def. Type</source>
        <translation>ブロック定義</translation>
    </message>
    <message>
        <source>Opt. (S.)</source>
        <translation>任意（S.）</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;XAFS : Meas. as wide as EXAFS with fine steps in XANES region.&lt;/p&gt;&lt;p&gt;XANES : Meas. in XANES region.&lt;/p&gt;&lt;p&gt;EXAFS : Meas as wide as EXAFS and not with so fine step around the absorption edge. &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;XAFS : EXAFS と同じ広さを、XANES 領域は細かい刻みで測定。&lt;/p&gt;&lt;p&gt;XANES : XANES 領域を測定。&lt;/p&gt;&lt;p&gt;EXAFS : EXAFS と同じ広さを、吸収端付近もあまり細かくない刻みで測定。 &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Std. Type</source>
        <translation>標準タイプ</translation>
    </message>
    <message>
        <source>Opt.(XAFS)</source>
        <translation>任意（XAFS）</translation>
    </message>
    <message>
        <source>Def. File</source>
        <translation>定義ファイル</translation>
    </message>
    <message>
        <source>MyBlock.prm</source>
        <translation>MyBlock.prm</translation>
    </message>
    <message>
        <source>Sel.</source>
        <translation>選択</translation>
    </message>
    <message>
        <source>Opt./Req.</source>
        <translation>任意／必須</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Block definition file is written with user defined block parameters.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;ユーザー定義のブロックパラメータをブロック定義ファイルに書き込みます。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Meas. time in sec.&lt;/p&gt;&lt;p&gt;Multi-numbers can be written like as &amp;quot;1, 1, 5, 10&amp;quot; for multi-blocks.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;測定時間（秒）。&lt;/p&gt;&lt;p&gt;複数ブロックには &amp;quot;1, 1, 5, 10&amp;quot; のように複数の数値を書けます。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Meas. Time(s)</source>
        <translation>測定時間(秒)</translation>
    </message>
    <message>
        <source>1,1,1,1</source>
        <translation>1,1,1,1</translation>
    </message>
    <message>
        <source>Opt. (1/300)</source>
        <translation>任意（1/300）</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;br/&gt;&lt;p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;br/&gt;&lt;p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Blocks</source>
        <translation>ブロック数</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>単位</translation>
    </message>
    <message>
        <source>to Rel.</source>
        <translation>相対へ</translation>
    </message>
    <message>
        <source>to Abs.</source>
        <translation>絶対へ</translation>
    </message>
    <message>
        <source>Holder No. or Sample ID must be specified.</source>
        <translation>ホルダ番号か試料IDのどちらかは必ず指定する必要が有ります。</translation>
    </message>
    <message>
        <source>Target Element must be specified.</source>
        <translation>対象元素は必ず指定する必要が有ります。</translation>
    </message>
    <message>
        <source>No. Erros</source>
        <translation>エラーなし</translation>
    </message>
    <message>
        <source>No. Warnings</source>
        <translation>警告なし</translation>
    </message>
    <message>
        <source>Blocks loaded from %1.</source>
        <translation>%1 からブロックを読み込みました。</translation>
    </message>
    <message>
        <source>Can&apos;t open block file %1 to read: %2; the entry keeps its blocks.</source>
        <translation>ブロックファイル %1 を読み込み用に開けません: %2。エントリのブロックは元のままです。</translation>
    </message>
    <message>
        <source>%1 is not a block definition file (%2); the entry keeps its blocks.</source>
        <translation>%1 はブロック定義ファイルではありません（%2）。エントリのブロックは元のままです。</translation>
    </message>
    <message>
        <source>%1 is a 9809 data file; blocks are not read from such files, the entry keeps its blocks.</source>
        <translation>%1 は 9809 形式のデータファイルです。このファイルからはブロックを読まないので、エントリのブロックは元のままです。</translation>
    </message>
    <message>
        <source>Block definition file</source>
        <translation>ブロック定義ファイル</translation>
    </message>
    <message>
        <source>Can&apos;t open block file %1 to write: %2</source>
        <translation>ブロックファイル %1 を書き込み用に開けません: %2</translation>
    </message>
    <message>
        <source>Can&apos;t write block file %1: %2. The file was left as it was.</source>
        <translation>ブロックファイル %1 を書き込めません: %2。ファイルは元のままです。</translation>
    </message>
    <message>
        <source>Tick entries to run only them: Start then runs the ticked entries alone, in their order. With none ticked, Start runs every entry.</source>
        <translation>実行するエントリだけに印を付けます。開始すると、印の付いたエントリだけを順に実行します。印が一つもなければ、すべてのエントリを実行します。</translation>
    </message>
    <message>
        <source>Plan</source>
        <translation>計画</translation>
    </message>
    <message>
        <source>Shows the planned points, blocks and times of the scan.</source>
        <translation>スキャンの予定の測定点、ブロック、時間を表示します。</translation>
    </message>
    <message>
        <source>Planned Scan</source>
        <translation>予定のスキャン</translation>
    </message>
</context>
<context>
    <name>ScheduleList</name>
    <message>
        <source>queued</source>
        <translation>待機</translation>
    </message>
    <message>
        <source>running</source>
        <translation>実行中</translation>
    </message>
    <message>
        <source>done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>失敗</translation>
    </message>
    <message>
        <source>interrupted</source>
        <translation>中断</translation>
    </message>
</context>
<context>
    <name>ScheduleTable</name>
    <message>
        <source>No entry selected.</source>
        <translation>エントリが選ばれていません。</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>複写(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>貼り付け(&amp;P)</translation>
    </message>
    <message>
        <source>Line %1: %2</source>
        <translation>%1 行目: %2</translation>
    </message>
    <message numerus="yes">
        <source>Paste %n entries</source>
        <translation>
            <numerusform>%n エントリを貼り付け</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n line(s) not pasted:</source>
        <translation>
            <numerusform>%n 行を貼り付けませんでした:</numerusform>
        </translation>
    </message>
    <message>
        <source>There are no entries to paste.</source>
        <translation>貼り付けるエントリがありません。</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>貼り付け</translation>
    </message>
    <message>
        <source>Fill %1</source>
        <translation>%1 を埋める</translation>
    </message>
    <message>
        <source>Fill column</source>
        <translation>列を埋める</translation>
    </message>
    <message numerus="yes">
        <source>%1 of the %n selected entries:</source>
        <translation>
            <numerusform>選んだ %n エントリ中 %1 エントリ:</numerusform>
        </translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no value for this column.</source>
        <translation>&quot;%1&quot; はこの列の値になりません。</translation>
    </message>
    <message>
        <source>&amp;Fill column...</source>
        <translation>列を埋める(&amp;F)...</translation>
    </message>
</context>
<context>
    <name>ScheduleTableModel</name>
    <message>
        <source>took %1</source>
        <translation>所要 %1</translation>
    </message>
    <message>
        <source>No.</source>
        <translation>番号</translation>
    </message>
    <message>
        <source>Sample ID</source>
        <translation>試料ID</translation>
    </message>
    <message>
        <source>Element</source>
        <translation>元素</translation>
    </message>
    <message>
        <source>Edge</source>
        <translation>吸収端</translation>
    </message>
    <message>
        <source>Crystal</source>
        <translation>分光結晶</translation>
    </message>
    <message>
        <source>Scan type</source>
        <translation>スキャン方式</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>測定モード</translation>
    </message>
    <message>
        <source>Blocks</source>
        <translation>ブロック数</translation>
    </message>
    <message>
        <source>Time(s)</source>
        <translation>時間(秒)</translation>
    </message>
    <message>
        <source>Data file</source>
        <translation>データファイル</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>コメント</translation>
    </message>
    <message>
        <source>State</source>
        <translation>状態</translation>
    </message>
    <message>
        <source>Estimate</source>
        <translation>見積もり</translation>
    </message>
    <message>
        <source>Started</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>Ended</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Edit %1 of entry %2</source>
        <translation>エントリ %2 の %1 を編集</translation>
    </message>
    <message numerus="yes">
        <source>Move %n entries</source>
        <translation>
            <numerusform>%n エントリを移動</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ScheduleUndo</name>
    <message>
        <source>Edit entry %1</source>
        <translation>エントリ %1 を編集</translation>
    </message>
    <message>
        <source>Change the schedule</source>
        <translation>測定計画を変更</translation>
    </message>
    <message numerus="yes">
        <source>Edit %n entries</source>
        <translation>
            <numerusform>%n エントリを編集</numerusform>
        </translation>
    </message>
</context>
</TS>
