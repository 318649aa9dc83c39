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
        <source>Block count &quot;%1&quot; is out of range 1 to %2; %3 blocks kept.</source>
        <translation>ブロック数 &quot;%1&quot; は 1～%2 の範囲外です。ブロック数は %3 のままです。</translation>
    </message>
    <message>
        <source>The values list holds %1 of %2 blocks; the other blocks keep their values.</source>
        <translation>値の並びには %2 ブロック中 %1 ブロック分しかありません。残りのブロックは元の値のままです。</translation>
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
        <source>-</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quick</source>
        <translation>クイック</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>ステップ</translation>
    </message>
    <message>
        <source>Trans</source>
        <translation>透過</translation>
    </message>
    <message>
        <source>Fluo</source>
        <translation>蛍光</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>標準</translation>
    </message>
    <message>
        <source>Def. User</source>
        <translation>ユーザー定義</translation>
    </message>
    <message>
        <source>XAFS</source>
        <translation>XAFS</translation>
    </message>
    <message>
        <source>XANES</source>
        <translation>XANES</translation>
    </message>
    <message>
        <source>EXAFS</source>
        <translation>EXAFS</translation>
    </message>
</context>
</TS>
