<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>tessmark_print</name>
    <message>
        <source>template %1 chosen for batch item %2 was removed from the template store</source>
        <translation>为批号 %2 选中的模板 %1 已从模板库中删除：请重新发送请求</translation>
    </message>
    <message>
        <source>the request is more than %1 bytes; at most %1 are taken</source>
        <translation>请求超过 %1 字节，最多只接受 %1 字节</translation>
    </message>
    <message>
        <source>the request&apos;s head is more than %1 bytes</source>
        <translation>请求头超过 %1 字节</translation>
    </message>
    <message>
        <source>not an HTTP request: %1</source>
        <translation>不是 HTTP 请求：%1</translation>
    </message>
    <message>
        <source>%1 is not db:ID with a positive number</source>
        <translation>%1 不是 db:ID（ID 为正整数）</translation>
    </message>
    <message>
        <source>template %1 not found in the template store</source>
        <translation>模板库中找不到模板 %1</translation>
    </message>
    <message>
        <source>template store: %1</source>
        <translation>模板库出错，请检查连接设置和数据库服务器。
详细信息：%1</translation>
    </message>
    <message>
        <source>cannot open template %1: %2</source>
        <translation>无法打开模板 %1。
详细信息：%2</translation>
    </message>
    <message>
        <source>template %1 is larger than %2 bytes (64 MB), the most a template file holds</source>
        <translation>模板 %1 大于 %2 字节（64 MB），模板文件最多这么大</translation>
    </message>
    <message>
        <source>--delimiter %1 is not one character other than a quote or a line break (or &quot;tab&quot;)</source>
        <translation>--delimiter %1 不是除引号和换行以外的单个字符（或 &quot;tab&quot;）</translation>
    </message>
    <message>
        <source>Renders a label template with parameter values.
TEMPLATE is a template file or db:ID (a template of the template store); with --batch the store chooses it.
Values are NAME=VALUE pairs; with --rows, one label per row (the pairs fill what a row leaves out).
A batch into .png/.svg writes NAME-00001.png, NAME-00002.png, ...
Outputs appear whole or not at all. Exit status: 0 done, 1 a value, row, barcode or output refused, 2 command line, template or rows header wrong, 3 the printer confirmed fewer labels than were sent (the message says how many).</source>
        <translation>用参数值打印标签模板。
“模板”是模板文件或 db:ID（模板库中的模板）；用 --batch 时由模板库选择模板。
参数值写作 名称=值；用 --rows 时每行打印一张标签（名称=值 补充行中没有的值）。
批量输出为 .png/.svg 时写成 名称-00001.png、名称-00002.png ……
输出文件要么完整出现，要么完全不出现。退出状态：0 完成；1 有值、行、条码或输出被拒绝；2 命令行、模板或行文件的表头有误；3 打印机确认收到的标签少于发送的张数（消息中写明多少张）。</translation>
    </message>
    <message>
        <source>Output file: .pdf, .png or .svg.</source>
        <translation>输出文件：.pdf、.png 或 .svg。</translation>
    </message>
    <message>
        <source>Resolution of PNG output and of barcode module snapping, 50 to 4800 (default 300; a printer uses its own).</source>
        <translation>PNG 输出和条码模块对齐所用的分辨率，50 到 4800（默认 300；打印机使用自己的分辨率）。</translation>
    </message>
    <message>
        <source>CSV file with a header row of parameter names, or .jsonl file: one label per row.</source>
        <translation>带参数名表头的 CSV 文件，或 .jsonl 文件：每行一张标签。</translation>
    </message>
    <message>
        <source>Field delimiter of a CSV rows file, or &quot;tab&quot; (default: comma, semicolon or tab, told from the header row).</source>
        <translation>CSV 行文件的分隔符，或 &quot;tab&quot;（默认：根据表头判断逗号、分号或制表符）。</translation>
    </message>
    <message>
        <source>Print to this printer instead of a file.</source>
        <translation>打印到这台打印机而不是文件。</translation>
    </message>
    <message>
        <source>Read every barcode back from each label&apos;s raster at the output resolution; a barcode that does not read as its data stops the run. Always done for ZPL and TSPL unless the profile has read_back=false.</source>
        <translation>按输出分辨率从每张标签的光栅图读回每个条码；读出的内容与数据不符时停止。ZPL 和 TSPL 总是读回，除非配置中 read_back=false。</translation>
    </message>
    <message>
        <source>Print through this printer profile (its printer, resolution, offset and media); with -o, write its .zpl or .tspl into the file.</source>
        <translation>通过这个打印机配置打印（它的打印机、分辨率、偏移和标签纸）；配合 -o 时把 .zpl 或 .tspl 写入文件。</translation>
    </message>
    <message>
        <source>Print the profile&apos;s calibration label (frame 2 mm inside the edges, rulers, centre cross) instead of a template.</source>
        <translation>打印配置的校准标签（距边 2 毫米的边框、标尺、中心十字）而不是模板。</translation>
    </message>
    <message>
        <source>Run the print service: POST /print, GET /health (HTTP with JSON).</source>
        <translation>运行打印服务：POST /print、GET /health（HTTP，JSON 格式）。</translation>
    </message>
    <message>
        <source>Address and port of the print service (default 127.0.0.1:8631; another address needs the settings&apos; service token).</source>
        <translation>打印服务的地址和端口（默认 127.0.0.1:8631；其他地址需要设置中的服务令牌）。</translation>
    </message>
    <message>
        <source>The print service asks the template store whether a template changed at most this often (default 2000 ms; 0: before every label).</source>
        <translation>打印服务向模板库询问模板是否修改的最短间隔（默认 2000 毫秒；0：每张标签之前都询问）。</translation>
    </message>
    <message>
        <source>Instead of TEMPLATE: the production-visible template of the store for this batch item (K2309-A1@Z); fills 完整批号 and 捻向 where the values leave them out.</source>
        <translation>代替“模板”：模板库中适用于这个批号（K2309-A1@Z）的生产可见模板；参数值中没有 完整批号 和 捻向 时自动填入。</translation>
    </message>
    <message>
        <source>With --batch: choose only among this group&apos;s templates.</source>
        <translation>配合 --batch：只在这个组的模板中选择。</translation>
    </message>
    <message>
        <source>Template file or db:ID.</source>
        <translation>模板文件或 db:ID。</translation>
    </message>
    <message>
        <source>Parameter values.</source>
        <translation>参数值。</translation>
    </message>
    <message>
        <source>--group narrows --batch ITEM</source>
        <translation>--group 只能和 --batch 批号 一起使用</translation>
    </message>
    <message>
        <source>--batch is not taken with --serve or --calibration</source>
        <translation>--batch 不能和 --serve 或 --calibration 一起使用</translation>
    </message>
    <message>
        <source>--batch chooses the template; %1 is not taken with it</source>
        <translation>--batch 会选择模板，不能再给出 %1</translation>
    </message>
    <message>
        <source>--serve takes no template, values, -o, --printer, --profile or --rows: each request names its own</source>
        <translation>--serve 不接受模板、参数值、-o、--printer、--profile 或 --rows：每个请求自己给出</translation>
    </message>
    <message>
        <source>--check-every %1 is not a number of milliseconds</source>
        <translation>--check-every %1 不是毫秒数</translation>
    </message>
    <message>
        <source>--calibration prints through --profile NAME</source>
        <translation>--calibration 需要通过 --profile 名称 打印</translation>
    </message>
    <message>
        <source>no template given (see --help)</source>
        <translation>没有给出模板（见 --help）</translation>
    </message>
    <message>
        <source>--calibration takes no template or values</source>
        <translation>--calibration 不接受模板或参数值</translation>
    </message>
    <message>
        <source>give exactly one of -o FILE, --printer NAME and --profile NAME</source>
        <translation>请在 -o 文件、--printer 名称 和 --profile 名称 中恰好给出一个</translation>
    </message>
    <message>
        <source>unknown output type %1 (use .pdf, .png, .svg, .zpl or .tspl)</source>
        <translation>未知的输出类型 %1（请用 .pdf、.png、.svg、.zpl 或 .tspl）</translation>
    </message>
    <message>
        <source>--dpi %1 is not a number from 50 to 4800</source>
        <translation>--dpi %1 不是 50 到 4800 之间的数</translation>
    </message>
    <message>
        <source>--dpi is the profile&apos;s own (%1 dpi)</source>
        <translation>--dpi 由配置决定（%1 dpi）</translation>
    </message>
    <message>
        <source>with --profile, -o writes a .zpl or .tspl file</source>
        <translation>配合 --profile 时，-o 只能写 .zpl 或 .tspl 文件</translation>
    </message>
    <message>
        <source>--dpi %1: a printer&apos;s resolution is 203, 300 or 600</source>
        <translation>--dpi %1：打印机的分辨率只能是 203、300 或 600</translation>
    </message>
    <message>
        <source>--delimiter is for a CSV rows file (--rows)</source>
        <translation>--delimiter 只用于 CSV 行文件（--rows）</translation>
    </message>
    <message>
        <source>%1 is not NAME=VALUE</source>
        <translation>%1 不是 名称=值</translation>
    </message>
    <message>
        <source>%1: the value is not valid UTF-8 text</source>
        <translation>%1：值不是有效的 UTF-8 文字</translation>
    </message>
    <message>
        <source>%1 is given twice</source>
        <translation>%1 给出了两次</translation>
    </message>
    <message>
        <source>cannot read template %1: %2</source>
        <translation>无法读取模板 %1：%2</translation>
    </message>
    <message>
        <source>stopped by %1 again; the print service ended at once, a request in hand may not have been printed whole</source>
        <translation>再次被 %1 停止；打印服务立即结束，正在处理的请求可能没有完整打印</translation>
    </message>
    <message>
        <source>serving on %1 port %2</source>
        <translation>打印服务在 %1 端口 %2 上运行</translation>
    </message>
    <message>
        <source>stopped by %1; the print service finished the requests in hand and took no more</source>
        <translation>被 %1 停止；打印服务已完成手头的请求，不再接受新请求</translation>
    </message>
    <message>
        <source>%1 is not a parameter of the template</source>
        <translation>%1 不是模板的参数</translation>
    </message>
    <message>
        <source>no printer named %1</source>
        <translation>没有名为 %1 的打印机</translation>
    </message>
    <message>
        <source>template %1: %2</source>
        <translation>模板 %1：%2</translation>
    </message>
    <message>
        <source>no value for %1; printed empty</source>
        <translation>%1 没有值，打印为空</translation>
    </message>
    <message>
        <source>row %1: </source>
        <translation>第 %1 行：</translation>
    </message>
    <message>
        <source>the rows file has no rows; nothing printed</source>
        <translation>行文件中没有数据行，什么也没有打印</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>无法写入 %1，请检查文件夹是否可写、磁盘是否已满。
详细信息：%2</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>无法读取 %1。
详细信息：%2</translation>
    </message>
    <message>
        <source>no printer profile named &quot;%1&quot; in %2 (%3)</source>
        <translation>%2 中没有名为“%1”的打印机配置（%3）：请先在“打印机配置…”中添加</translation>
    </message>
    <message>
        <source>it has none</source>
        <translation>其中没有任何配置</translation>
    </message>
    <message>
        <source>it has </source>
        <translation>其中有 </translation>
    </message>
    <message>
        <source>the outputs of one run go into one folder</source>
        <translation>一次运行的输出必须放在同一个文件夹</translation>
    </message>
    <message>
        <source>a folder of that name is in the way</source>
        <translation>已有同名文件夹</translation>
    </message>
    <message>
        <source>the outputs were already complete</source>
        <translation>输出文件已完整写好</translation>
    </message>
    <message>
        <source>nothing was written</source>
        <translation>没有写入任何文件</translation>
    </message>
    <message>
        <source>nothing was sent to the printer</source>
        <translation>没有向打印机发送任何内容</translation>
    </message>
    <message>
        <source>%1 of %2 labels confirmed by the printer</source>
        <translation>打印机确认收到 %2 张标签中的 %1 张</translation>
    </message>
    <message>
        <source>stopped by %1; %2</source>
        <translation>被 %1 停止；%2</translation>
    </message>
    <message>
        <source>%1… (%2 characters)</source>
        <translation>%1…（%2 个字符）</translation>
    </message>
    <message>
        <source>%1 %2 is not text</source>
        <translation>%1 %2 不是文字</translation>
    </message>
    <message>
        <source>values %1 is not a JSON object of parameter values</source>
        <translation>values %1 不是参数值的 JSON 对象</translation>
    </message>
    <message>
        <source>copies %1 is not a whole number from 1 to %2%3</source>
        <translation>copies %1 不是 1 到 %2 之间的整数%3</translation>
    </message>
    <message>
        <source> (a JSON number, not text)</source>
        <translation>（应为 JSON 数字而不是文字）</translation>
    </message>
    <message>
        <source>not a JSON object</source>
        <translation>不是 JSON 对象</translation>
    </message>
    <message>
        <source>%1 is not a key of a print request (template, batch, group, profile, values, copies)</source>
        <translation>%1 不是打印请求的键（template、batch、group、profile、values、copies）</translation>
    </message>
    <message>
        <source>give either template or batch: the batch item chooses the template</source>
        <translation>template 和 batch 只能给一个：批号会选择模板</translation>
    </message>
    <message>
        <source>group narrows the templates a batch item chooses among; no batch given</source>
        <translation>group 用来缩小批号选择模板的范围，但没有给出 batch</translation>
    </message>
    <message>
        <source>no template given</source>
        <translation>没有给出模板</translation>
    </message>
    <message>
        <source>no printer profile given</source>
        <translation>没有给出打印机配置</translation>
    </message>
    <message>
        <source>this service takes requests only with its token (Authorization: Bearer ...)</source>
        <translation>本服务只接受带令牌的请求（Authorization: Bearer ...）</translation>
    </message>
    <message>
        <source>no port; give HOST:PORT, an IPv6 address in brackets ([::1]:8631)</source>
        <translation>没有端口；请给出 主机:端口，IPv6 地址加方括号（[::1]:8631）</translation>
    </message>
    <message>
        <source>the port %1 is not a number from 0 to 65535 (give HOST:PORT)</source>
        <translation>端口 %1 不是 0 到 65535 之间的数（请给出 主机:端口）</translation>
    </message>
    <message>
        <source>%1 is not an IP address, and no address was found for it (%2)</source>
        <translation>%1 不是 IP 地址，也找不到它的地址（%2）</translation>
    </message>
    <message>
        <source>%1 stands for %2, not only the loopback; give the IP address to listen on (a host name is taken only for the loopback, such as localhost)</source>
        <translation>%1 代表 %2，不只是本机回环地址；请给出要监听的 IP 地址（主机名只接受本机回环，如 localhost）</translation>
    </message>
    <message>
        <source>no such path: use POST /print or GET /health</source>
        <translation>没有这个路径：请用 POST /print 或 GET /health</translation>
    </message>
    <message>
        <source>the request is %1 bytes; at most %2 are taken</source>
        <translation>请求有 %1 字节，最多只接受 %2 字节</translation>
    </message>
    <message>
        <source>%1 prints through the system&apos;s printer driver; the service prints to ZPL and TSPL printers</source>
        <translation>%1 通过系统的打印机驱动打印；打印服务只能打印到 ZPL 和 TSPL 打印机</translation>
    </message>
    <message>
        <source>template %1 not found in the template store; it has %2, which differs only in letter case, accents, character width or trailing blanks (names must match exactly)</source>
        <translation>模板库中找不到模板 %1；库中有 %2，只是大小写、重音、全半角或末尾空格不同（名称必须完全一致）</translation>
    </message>
    <message>
        <source>listening on %1 needs a service token in the settings (service/token or TESSMARK_SERVICE_TOKEN)</source>
        <translation>在 %1 上监听需要在设置中配置服务令牌（service/token 或 TESSMARK_SERVICE_TOKEN）</translation>
    </message>
    <message>
        <source>cannot listen on %1 port %2: %3</source>
        <translation>无法在 %1 端口 %2 上监听，请换一个端口或停止占用它的程序。
详细信息：%3</translation>
    </message>
    <message>
        <source>the row is longer than %1 bytes (1 MB), the most a row holds</source>
        <translation>该行超过 %1 字节（1 MB），一行最多这么长</translation>
    </message>
    <message>
        <source>rows file %1: cannot tell whether the columns are separated by commas, semicolons or tabs; give --delimiter</source>
        <translation>行文件 %1：无法判断列是用逗号、分号还是制表符分隔的；请用 --delimiter 指定</translation>
    </message>
    <message>
        <source>the value of %1 is not text, a number, true, false or null</source>
        <translation>%1 的值不是文字、数字、true、false 或 null</translation>
    </message>
    <message>
        <source>a key holds %1</source>
        <translation>一个键含有%1</translation>
    </message>
    <message>
        <source>the value of %1 holds %2</source>
        <translation>%1 的值含有%2</translation>
    </message>
    <message>
        <source>cannot read the rows file: %1</source>
        <translation>无法读取行文件：%1</translation>
    </message>
    <message>
        <source>cannot open rows file %1: %2</source>
        <translation>无法打开行文件 %1：%2</translation>
    </message>
    <message>
        <source>rows file %1: %2</source>
        <translation>行文件 %1：%2</translation>
    </message>
    <message>
        <source>it is empty (it needs a header row of parameter names)</source>
        <translation>文件为空（需要一行参数名作为表头）</translation>
    </message>
    <message>
        <source>header row: %1</source>
        <translation>表头：%1</translation>
    </message>
    <message>
        <source>the header row is not valid UTF-8 text</source>
        <translation>表头不是有效的 UTF-8 文字</translation>
    </message>
    <message>
        <source> (columns read as separated by %1; give --delimiter if they are not)</source>
        <translation>（列按 %1 分隔读取；如果不是，请用 --delimiter 指定）</translation>
    </message>
    <message>
        <source>column %1 of the header row has no name</source>
        <translation>表头第 %1 列没有名称</translation>
    </message>
    <message>
        <source>column %1 appears twice (columns %2 and %3)</source>
        <translation>列 %1 出现了两次（第 %2 和第 %3 列）</translation>
    </message>
    <message>
        <source>column %1 %2 is not a parameter of the template</source>
        <translation>第 %1 列 %2 不是模板的参数</translation>
    </message>
    <message>
        <source>row %1: %2</source>
        <translation>第 %1 行：%2</translation>
    </message>
    <message>
        <source>not valid UTF-8 text</source>
        <translation>不是有效的 UTF-8 文字</translation>
    </message>
    <message>
        <source>a quoted field is not closed</source>
        <translation>引号中的字段没有结束</translation>
    </message>
    <message>
        <source>column %1: text after the closing quote</source>
        <translation>第 %1 列：结束引号后面还有文字</translation>
    </message>
    <message>
        <source>%1 values for %2 columns</source>
        <translation>%1 个值对应 %2 列</translation>
    </message>
    <message>
        <source>With --rows: this column says how many labels of its row to print (a whole number, 0 or more), each with its own counter numbers.</source>
        <translation>配合 --rows：这一列给出该行打印几张标签（0 或更大的整数），每张都有自己的计数器编号。</translation>
    </message>
    <message>
        <source>Print the labels of print-journal job JOB again (LABEL: only that one, counted from 0) with the same values and template text, to the job&apos;s profile or --profile; recorded as a reprint.</source>
        <translation>按相同的参数值和模板内容重打打印记录中这个任务的标签（给出 :标签 时只打这一张，标签从 0 开始计数），打到该任务的打印机配置或 --profile 指定的配置；记为重打。</translation>
    </message>
    <message>
        <source>Print the failed labels of print-journal job JOB with the same values, once: labels whose outcome was never recorded are named, not printed.</source>
        <translation>按相同的参数值补打打印记录中这个任务失败的标签，只补打一次：结果没有记录下来的标签只列出，不打印。</translation>
    </message>
    <message>
        <source>--reprint and --resume take a job of the print journal and at most --profile NAME; no template, values, --batch, --rows, -o, --printer, --serve or --calibration</source>
        <translation>--reprint 和 --resume 只接受打印记录中的一个任务，最多再加 --profile 名称；不能再给模板、参数值、--batch、--rows、-o、--printer、--serve 或 --calibration</translation>
    </message>
    <message>
        <source>%1 is not JOB[:LABEL]</source>
        <translation>%1 不是 任务[:标签]（打印记录中的任务号，可加冒号和从 0 开始的标签序号）</translation>
    </message>
    <message>
        <source>%1 is not JOB</source>
        <translation>%1 不是 任务（打印记录中的任务号）</translation>
    </message>
    <message>
        <source>--copies-column names a column of --rows</source>
        <translation>--copies-column 要指定 --rows 文件中的一列</translation>
    </message>
    <message>
        <source>%1 labels, %2/s</source>
        <translation>%1 张标签，每秒 %2 张</translation>
    </message>
    <message>
        <source>%1 labels done</source>
        <translation>%1 张标签已完成</translation>
    </message>
    <message>
        <source>print journal: %1</source>
        <translation>打印记录：%1（请检查与数据库的连接后重试）</translation>
    </message>
    <message>
        <source>job %1 label %2 was printed with %3 copies, which the command line does not print; resume it through the print service (POST /jobs/%1/resume)</source>
        <translation>任务 %1 的标签 %2 当时打印了 %3 份，命令行不能这样打印；请通过打印服务续打（POST /jobs/%1/resume）</translation>
    </message>
    <message>
        <source>job %1 label %2 was printed with %3 copies, which the command line does not print</source>
        <translation>任务 %1 的标签 %2 当时打印了 %3 份，命令行不能这样打印；请通过打印服务重打</translation>
    </message>
    <message>
        <source>job %1: %2</source>
        <translation>任务 %1：%2</translation>
    </message>
    <message>
        <source>%1 prints through the system&apos;s printer driver; journaled labels print again on ZPL and TSPL printers</source>
        <translation>%1 通过系统打印机驱动打印；打印记录中的标签只能在 ZPL 或 TSPL 打印机上重打，请用 --profile 指定这样的打印机</translation>
    </message>
    <message>
        <source>counters: %1</source>
        <translation>计数器：%1（什么也没有打印；请检查与数据库的连接后重试）</translation>
    </message>
    <message>
        <source>the rows file changed while printing; nothing printed</source>
        <translation>打印期间行文件被修改了，什么也没有打印；请在文件不再变化后重试</translation>
    </message>
    <message>
        <source>job %1 label %2: </source>
        <translation>任务 %1 标签 %2：</translation>
    </message>
    <message>
        <source>print journal: %1; nothing printed</source>
        <translation>打印记录：%1；什么也没有打印（请检查与数据库的连接后重试）</translation>
    </message>
    <message>
        <source>the print journal could not record the outcome of job %1: %2</source>
        <translation>打印记录没能记下任务 %1 的结果：%2（这些标签不会被续打；请核对打印机上实际打出的标签）</translation>
    </message>
    <message>
        <source>every row asks for 0 copies; nothing printed</source>
        <translation>每一行的份数都是 0，什么也没有打印；请检查份数列</translation>
    </message>
    <message>
        <source>%1 (print journal job %2; --resume %2 prints the labels that failed)</source>
        <translation>%1（打印记录任务 %2；用 --resume %2 补打失败的标签）</translation>
        <source>print journal job %1; --resume %1 prints the labels that failed</source>
        <translation>打印记录任务 %1；--resume %1 会补打失败的标签</translation>
    </message>
    <message>
        <source>labels %1 confirmed</source>
        <translation>标签 %1 已确认</translation>
    </message>
    <message>
        <source>labels %1 sent, unconfirmed (check them at the printer)</source>
        <translation>标签 %1 已发送、未确认（请到打印机处核对）</translation>
    </message>
    <message>
        <source>labels %1 failed</source>
        <translation>标签 %1 失败</translation>
    </message>
    <message>
        <source>, </source>
        <translation>，</translation>
    </message>
    <message>
        <source>print journal job %1: %2</source>
        <translation>打印记录任务 %1：%2</translation>
    </message>
    <message>
        <source>print journal job %1: %2; --resume %1 prints the failed labels</source>
        <translation>打印记录任务 %1：%2；--resume %1 会补打失败的标签</translation>
    </message>
    <message>
        <source>print journal job %1: %2 labels printed, confirmed by the printer</source>
        <translation>打印记录任务 %1：已打印 %2 张标签，打印机已确认</translation>
    </message>
    <message>
        <source>print journal job %1: %2 labels sent</source>
        <translation>打印记录任务 %1：已发送 %2 张标签</translation>
    </message>
    <message>
        <source>printed with template %1: %2</source>
        <translation>使用模板 %1 打印：%2</translation>
    </message>
    <message>
        <source>column %1 %2 takes its value from a counter; a rows file cannot give it</source>
        <translation>第 %1 列 %2 的值来自计数器，行文件不能提供；请从行文件中删除这一列</translation>
    </message>
    <message>
        <source>it has no column %1 (--copies-column)</source>
        <translation>其中没有列 %1（--copies-column）；请检查列名</translation>
    </message>
    <message>
        <source>is not a whole number 0 or more</source>
        <translation>不是 0 或更大的整数</translation>
    </message>
    <message>
        <source>no value in the copies column %1</source>
        <translation>份数列 %1 中没有值；请填写份数（0 表示不打印）</translation>
    </message>
    <message>
        <source>the copies column %1 holds %2, which %3</source>
        <translation>份数列 %1 的值是 %2，它%3</translation>
    </message>
    <message>
        <source>rows file %1 is not a file that can be read twice (a pipe?): the labels are counted before the first prints</source>
        <translation>行文件 %1 不是可以读两遍的文件（是管道吗？）：第一张标签打印前要先数出标签总数；请先把数据存成文件</translation>
    </message>
    <message>
        <source>the copies add up to more labels than can be counted</source>
        <translation>份数加起来的标签数太多，无法计数；请把行文件分成几批打印</translation>
    </message>
    <message>
        <source>%1 takes its value from a counter; a rows file cannot give it</source>
        <translation>%1 的值来自计数器，行文件不能提供；请从行文件中删除它</translation>
    </message>
    <message>
        <source>FILE</source>
        <comment>--help placeholder</comment>
        <translation>文件</translation>
    </message>
    <message>
        <source>N</source>
        <comment>--help placeholder</comment>
        <translation>数值</translation>
    </message>
    <message>
        <source>C</source>
        <comment>--help placeholder</comment>
        <translation>字符</translation>
    </message>
    <message>
        <source>COLUMN</source>
        <comment>--help placeholder</comment>
        <translation>列名</translation>
    </message>
    <message>
        <source>NAME</source>
        <comment>--help placeholder</comment>
        <translation>名称</translation>
    </message>
    <message>
        <source>HOST:PORT</source>
        <comment>--help placeholder</comment>
        <translation>主机:端口</translation>
    </message>
    <message>
        <source>MS</source>
        <comment>--help placeholder</comment>
        <translation>毫秒</translation>
    </message>
    <message>
        <source>ITEM</source>
        <comment>--help placeholder</comment>
        <translation>批号</translation>
    </message>
    <message>
        <source>G</source>
        <comment>--help placeholder</comment>
        <translation>分组</translation>
    </message>
    <message>
        <source>JOB[:LABEL]</source>
        <comment>--help placeholder</comment>
        <translation>任务[:标签]</translation>
    </message>
    <message>
        <source>JOB</source>
        <comment>--help placeholder</comment>
        <translation>任务</translation>
    </message>
    <message>
        <source>TEMPLATE</source>
        <comment>--help placeholder</comment>
        <translation>模板</translation>
    </message>
    <message>
        <source>NAME=VALUE</source>
        <comment>--help placeholder</comment>
        <translation>名称=值</translation>
    </message>
    <message>
        <source>[NAME=VALUE ...]</source>
        <comment>--help placeholder</comment>
        <translation>[名称=值 ...]</translation>
    </message>
</context>
</TS>
