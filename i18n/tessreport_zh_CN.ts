<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>QObject</name>
    <message>
        <source>无法打开图片文件 %1：%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不是可读的 SVG 图片：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>图片太大：%1（%2）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不是可读的图片：%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tessreport</name>
    <message>
        <source>%1U+%2 at character %3</source>
        <translation>第 %3 个字符 %1U+%2</translation>
    </message>
    <message>
        <source>the data holds a broken character (%1)</source>
        <translation>数据中有损坏的字符（%1），请重新输入该字符</translation>
    </message>
    <message>
        <source>Code 128 holds ASCII characters only; %1 is not one</source>
        <translation>Code 128 只能容纳 ASCII 字符，%1 不是 ASCII 字符：请去掉它或改用二维码</translation>
    </message>
    <message>
        <source>Code 39 holds 0-9, A-Z, space and &quot;-.$/+%&quot; only; %1 is not one</source>
        <translation>Code 39 只能容纳 0-9、A-Z、空格和 &quot;-.$/+%&quot;，%1 不在其中：请改写数据或改用 Code 128</translation>
    </message>
    <message>
        <source>EAN-13 holds digits only; %1 is not one</source>
        <translation>EAN-13 只能容纳数字，%1 不是数字</translation>
    </message>
    <message>
        <source>EAN-13 needs 12 digits (or 13 with the check digit), not %1</source>
        <translation>EAN-13 需要 12 位数字（带校验位为 13 位），而不是 %1 位</translation>
    </message>
    <message>
        <source>the data has %1 characters; a barcode holds at most %2</source>
        <translation>数据有 %1 个字符，条码最多容纳 %2 个：请缩短数据</translation>
    </message>
    <message>
        <source>%1 cannot hold %2: %3</source>
        <translation>%1 无法容纳 %2，请改写数据或换一种条码。
详细信息：%3</translation>
    </message>
    <message>
        <source>%1 mm wide</source>
        <translation>宽 %1 毫米</translation>
    </message>
    <message>
        <source>the box must be at least %1, or the data shorter</source>
        <translation>请把条码框放大到至少 %1，或缩短数据</translation>
    </message>
    <message>
        <source>the symbol (%1 modules with its quiet zones) does not fit a %2 × %3 mm box at %4 dpi even at one dot a module; %5</source>
        <translation>条码（含空白区 %1 个模块）在 %4 dpi 下即使每个模块只占一个点也放不进 %2 × %3 毫米的框；%5</translation>
    </message>
    <message>
        <source>%1 modules (with quiet zones) in a %2 × %3 mm box are %4 dots (%5 mm) at %6 dpi; a %7 code needs modules of at least %8 dots and %9 mm to scan; %10</source>
        <translation>%2 × %3 毫米的框里放 %1 个模块（含空白区），在 %6 dpi 下每个模块只有 %4 个点（%5 毫米）；%7条码的模块至少要 %8 个点、%9 毫米才能扫读；%10</translation>
    </message>
    <message>
        <source>the GS1-128 symbol is %1 mm wide with its quiet zones at %2 mm a module; GS1 allows at most %3 mm (a narrower box or shorter data)</source>
        <translation>按每个模块 %2 毫米，GS1-128 条码连同空白区宽 %1 毫米；GS1 最多允许 %3 毫米（请缩窄条码框或缩短数据）</translation>
    </message>
    <message>
        <source>the bars would be %1 mm tall in a %2 mm box%3; they need at least %4 mm (a taller box%5)</source>
        <translation>在 %2 毫米高的框里%3条高只有 %1 毫米，至少需要 %4 毫米（请加高条码框%5）</translation>
    </message>
    <message>
        <source> above the text</source>
        <translation>（文字上方）</translation>
    </message>
    <message>
        <source>, a smaller text or no text</source>
        <translation>、缩小文字或不显示文字</translation>
    </message>
    <message>
        <source>%1 is not a date (YYMMDD): there is no month %2</source>
        <translation>%1 不是日期（YYMMDD）：没有 %2 月</translation>
    </message>
    <message>
        <source>%1 is not a date (YYMMDD): month %2 has no day %3</source>
        <translation>%1 不是日期（YYMMDD）：%2 月没有 %3 日</translation>
    </message>
    <message>
        <source>not an AI Tessmark supports</source>
        <translation>Tessmark 不支持这个 AI</translation>
    </message>
    <message>
        <source>&quot;+&quot; computes a check digit, and this AI has none</source>
        <translation>&quot;+&quot; 用来计算校验位，而这个 AI 没有校验位</translation>
    </message>
    <message>
        <source>the value holds digits only; %1 at character %2 is not one</source>
        <translation>值只能是数字，第 %2 个字符 %1 不是数字</translation>
    </message>
    <message>
        <source>%1 at character %2 is not in the GS1 character set 82 (A-Z a-z 0-9 and !&quot;%&amp;&apos;()*+,-./:;&lt;=&gt;?_)</source>
        <translation>第 %2 个字符 %1 不在 GS1 字符集 82 中（A-Z a-z 0-9 和 !&quot;%&amp;&apos;()*+,-./:;&lt;=&gt;?_）</translation>
    </message>
    <message>
        <source>the value needs %1 digits%2, not %3</source>
        <translation>值需要 %1 位数字%2，而不是 %3 位</translation>
    </message>
    <message>
        <source> (the check digit is computed)</source>
        <translation>（校验位由程序计算）</translation>
    </message>
    <message>
        <source>the value is empty</source>
        <translation>值为空</translation>
    </message>
    <message>
        <source>the value holds at most %1 characters, not %2</source>
        <translation>值最多 %1 个字符，而不是 %2 个</translation>
    </message>
    <message>
        <source>the check digit of %1 is %2; it should be %3</source>
        <translation>%1 的校验位是 %2，应为 %3</translation>
    </message>
    <message>
        <source>the GS1 data is empty</source>
        <translation>GS1 数据为空</translation>
    </message>
    <message>
        <source>GS1 data begins with an AI in parentheses, as in &quot;(00)&quot;; it begins with %1</source>
        <translation>GS1 数据应以括号中的 AI 开头，如 &quot;(00)&quot;；现在以 %1 开头</translation>
    </message>
    <message>
        <source>the value holds &quot;%1&quot; at character %2; parentheses open and close AIs only</source>
        <translation>值的第 %2 个字符是 &quot;%1&quot;；括号只用来括住 AI</translation>
    </message>
    <message>
        <source>GS1-128 holds at most %1 data characters, and the data reaches %2 here (AIs, values and separators counted)</source>
        <translation>GS1-128 最多容纳 %1 个数据字符，这里的数据有 %2 个（AI、值和分隔符都计算在内）：请减少 AI 或分成两个条码</translation>
    </message>
    <message>
        <source>given twice with different values (%1 and %2)</source>
        <translation>出现两次且值不同（%1 和 %2）</translation>
    </message>
    <message>
        <source>GS1 allows it only together with AI %1</source>
        <translation>GS1 只允许它与 AI %1 一起使用</translation>
    </message>
    <message>
        <source>GS1 does not allow it together with AI (%1)</source>
        <translation>GS1 不允许它与 AI (%1) 一起使用</translation>
    </message>
    <message>
        <source>a lone surrogate (\u%1), which is no character</source>
        <translation>一个单独的代理项（\u%1），不是字符</translation>
    </message>
    <message>
        <source>%1 holds %2</source>
        <translation>%1 含有%2</translation>
    </message>
    <message>
        <source>a key of %1 holds %2</source>
        <translation>%1 的一个键含有%2</translation>
    </message>
    <message>
        <source>the key %1 is given twice in %2; each key is given once</source>
        <translation>键 %1 在 %2 中出现了两次；每个键只能出现一次</translation>
    </message>
    <message>
        <source>a NUL character (byte 0) inside a string; JSON writes it as \u0000</source>
        <translation>字符串中的 NUL 字符（字节 0）；JSON 中应写作 \u0000</translation>
    </message>
    <message>
        <source>a control character (byte 0x%1) inside a string; JSON writes it as a \u escape</source>
        <translation>字符串中的控制字符（字节 0x%1）；JSON 中应写作 \u 转义</translation>
    </message>
    <message>
        <source>a lone surrogate (%1), which is no character</source>
        <translation>一个单独的代理项（%1），不是字符</translation>
    </message>
    <message>
        <source>not JSON: %1 (at byte %2)</source>
        <translation>不是 JSON：%1（第 %2 个字节）</translation>
    </message>
    <message>
        <source>the text does not fit its %1 × %2 mm box even at 2 pt</source>
        <translation>文字即使缩到 2 磅也放不进 %1 × %2 毫米的框：请放大文本框或缩短文字</translation>
    </message>
    <message>
        <source>the text needs %1 × %2 mm and its box holds %3 × %4 mm (turn on auto-shrink or word wrap, or make the box larger)</source>
        <translation>文字需要 %1 × %2 毫米，文本框只有 %3 × %4 毫米（请打开自动缩小或自动换行，或放大文本框）</translation>
    </message>
    <message>
        <source>%1 has %2 characters; a text holds at most %3</source>
        <translation>%1有 %2 个字符，文本最多 %3 个：请缩短</translation>
    </message>
    <message>
        <source>%1 has %2 characters; a barcode holds at most %3</source>
        <translation>%1有 %2 个字符，条码最多 %3 个：请缩短</translation>
    </message>
    <message>
        <source>%1 mm past its left edge</source>
        <translation>超出左边 %1 毫米</translation>
    </message>
    <message>
        <source>%1 mm past its top edge</source>
        <translation>超出上边 %1 毫米</translation>
    </message>
    <message>
        <source>%1 mm past its right edge</source>
        <translation>超出右边 %1 毫米</translation>
    </message>
    <message>
        <source>%1 mm past its bottom edge</source>
        <translation>超出下边 %1 毫米</translation>
    </message>
    <message>
        <source>reaches outside the %1 × %2 mm label (%3); what lies outside would be cut off: move it onto the label or make it smaller</source>
        <translation>超出了 %1 × %2 毫米的标签（%3），超出部分打印时会被切掉：请把它移回标签内或缩小</translation>
    </message>
    <message>
        <source>the template has nothing to print (no objects)</source>
        <translation>模板中没有可打印的内容（没有对象）：请先添加对象</translation>
    </message>
    <message>
        <source>the template has nothing to print (every object is hidden)</source>
        <translation>模板中没有可打印的内容（所有对象都已隐藏）：请显示至少一个对象</translation>
    </message>
    <message>
        <source>; its objects are under %1, and the key is &quot;objects&quot;</source>
        <translation>；它的对象在 %1 下，而键应为 &quot;objects&quot;</translation>
    </message>
    <message>
        <source>the value of %1</source>
        <translation>%1 的值</translation>
    </message>
    <message>
        <source>with its fields filled, the text</source>
        <translation>填入字段后，文本</translation>
    </message>
    <message>
        <source>with its fields filled, the data</source>
        <translation>填入字段后，数据</translation>
    </message>
    <message>
        <source>the text</source>
        <translation>文本</translation>
    </message>
    <message>
        <source>the label is %1 × %2 mm; the largest label is %3 × %3 mm</source>
        <translation>标签为 %1 × %2 毫米，最大只能 %3 × %3 毫米：请缩小标签</translation>
    </message>
    <message>
        <source>the template has %1 objects; a template holds at most %2</source>
        <translation>模板有 %1 个对象，最多 %2 个：请删去一些对象</translation>
    </message>
    <message>
        <source>field marks are nested: &quot;[#{&quot; at character %1 opens a field inside the one opened at character %2; a field holds the name of one parameter</source>
        <translation>字段符号嵌套了：第 %1 个字符处的 &quot;[#{&quot; 在第 %2 个字符处开始的字段里又开始了一个字段；一个字段只写一个参数名</translation>
    </message>
    <message>
        <source>the field mark &quot;[#{&quot; at character %1 is not closed with &quot;}#]&quot;</source>
        <translation>第 %1 个字符处的字段符号 &quot;[#{&quot; 没有用 &quot;}#]&quot; 结束：请补上 &quot;}#]&quot;</translation>
    </message>
    <message>
        <source>the field %1 at character %2 names no parameter of the template</source>
        <translation>第 %2 个字符处的字段 %1 不是模板的参数：请改成参数名或在参数表中添加该参数</translation>
    </message>
    <message>
        <source> (the parameter is %1, without the blanks)</source>
        <translation>（参数是 %1，不带空格）</translation>
    </message>
    <message>
        <source>cannot complete the text of %1: %2</source>
        <translation>无法补全 %1 中的文字。
详细信息：%2</translation>
    </message>
    <message>
        <source>the picture is %1 × %2 pixels; a label takes at most %3 × %3 and %4 megapixels</source>
        <translation>图片为 %1 × %2 像素，标签最多容纳 %3 × %3 像素、%4 百万像素：请先缩小图片</translation>
    </message>
    <message>
        <source>the picture is not a readable SVG image</source>
        <translation>图片不是可读的 SVG 图像：请重新插入图片</translation>
    </message>
    <message>
        <source>the picture is not a readable PNG image</source>
        <translation>图片不是可读的 PNG 图像：请重新插入图片</translation>
    </message>
    <message>
        <source>the PNG image is damaged (%1)</source>
        <translation>PNG 图像已损坏，请重新插入图片。
详细信息：%1</translation>
    </message>
    <message>
        <source>label: %1</source>
        <translation>标签：%1</translation>
    </message>
    <message>
        <source>text</source>
        <translation>文本</translation>
    </message>
    <message>
        <source>barcode</source>
        <translation>条码</translation>
    </message>
    <message>
        <source>line</source>
        <translation>线条</translation>
    </message>
    <message>
        <source>rectangle</source>
        <translation>矩形</translation>
    </message>
    <message>
        <source>ellipse</source>
        <translation>椭圆</translation>
    </message>
    <message>
        <source>image</source>
        <translation>图片</translation>
    </message>
    <message>
        <source>%1 %2: %3</source>
        <translation>%1 %2：%3</translation>
    </message>
    <message>
        <source>the resolution %1 dpi is not a positive number</source>
        <translation>分辨率 %1 dpi 不是正数</translation>
    </message>
    <message>
        <source>a %1 × %2 mm label at %3 dpi is %4 × %5 pixels (%6 MB); a raster is at most %7 × %7 pixels and %8 MB (lower the resolution)</source>
        <translation>%1 × %2 毫米的标签在 %3 dpi 下为 %4 × %5 像素（%6 MB），光栅图最多 %7 × %7 像素、%8 MB（请降低分辨率）</translation>
    </message>
    <message>
        <source>no part of the label is asked for</source>
        <translation>没有要求标签的任何部分</translation>
    </message>
    <message>
        <source>no memory for a %1 × %2 pixel raster</source>
        <translation>内存不足，无法生成 %1 × %2 像素的光栅图：请降低分辨率</translation>
    </message>
    <message>
        <source>no memory for a %1 × %2 dot raster</source>
        <translation>内存不足，无法生成 %1 × %2 点的光栅图：请降低分辨率</translation>
    </message>
    <message>
        <source>颜色太浅，标签打印机打不出 (its %1 %2 is too light for a label printer: it leaves no dots; %3 grey and darker print)</source>
        <translation>颜色太浅，标签打印机打不出（%1 %2 在标签打印机上不留任何点；%3 及更深的灰色才能打出）：请选用更深的颜色</translation>
    </message>
    <message>
        <source>颜色与底色在标签打印机上都打成黑色 (its %1 %2 and what lies under it, %3, both print black on a label printer: it would not show)</source>
        <translation>颜色与底色在标签打印机上都打成黑色（%1 %2 和它下面的 %3 都打成黑色，看不出来）：请改用浅色底或白色</translation>
    </message>
    <message>
        <source>条码须浅底深条 (its ground %1 prints black on a label printer; a barcode reads only dark bars on a light ground)</source>
        <translation>条码须浅底深条（底色 %1 在标签打印机上打成黑色，条码只有浅底深条才能扫读）：请把底色改成白色</translation>
    </message>
    <message>
        <source>bar colour</source>
        <translation>条的颜色</translation>
    </message>
    <message>
        <source>颜色太浅，标签打印机打不出 (its bars leave no dots on a label printer)</source>
        <translation>颜色太浅，标签打印机打不出（条在标签打印机上不留任何点）：请选用更深的条颜色</translation>
    </message>
    <message>
        <source>cannot write %1</source>
        <translation>无法写入 %1：请检查文件夹是否存在、可写，磁盘是否已满</translation>
    </message>
    <message>
        <source>cannot start output</source>
        <translation>无法开始输出</translation>
    </message>
    <message>
        <source>cannot start page %1</source>
        <translation>无法开始第 %1 页</translation>
    </message>
    <message>
        <source>cannot finish output</source>
        <translation>无法完成输出</translation>
    </message>
    <message>
        <source>nothing written to %1</source>
        <translation>没有写入 %1：请检查磁盘空间</translation>
    </message>
    <message>
        <source>U+%1 %2 after %3</source>
        <translation>%3 后面的 U+%1 %2</translation>
    </message>
    <message>
        <source>%1: an accent with no character of its own together with its letter would print beside or under the letter, not on it</source>
        <translation>%1：这个附加符号和它的字母没有合成字符，会打在字母旁边或下面而不是上面：请直接输入带符号的字母</translation>
    </message>
    <message>
        <source> (not installed; %1 in its place)</source>
        <translation>（未安装，以 %1 代替）</translation>
    </message>
    <message>
        <source>a character of the text is in no font: neither %1 nor any font Qt falls back on draws it, so it would print as a crossed box or not at all</source>
        <translation>文字中有字符没有任何字体能显示：%1 和 Qt 备用的字体都没有它，会打成带叉的方框或根本打不出：请删除或换掉该字符</translation>
    </message>
    <message>
        <source>%1 more</source>
        <translation>还有 %1 个</translation>
    </message>
    <message>
        <source>%1 is in no font: neither %2 nor any font Qt falls back on has it, so it would print as a crossed box or not at all</source>
        <translation>%1 没有任何字体能显示：%2 和 Qt 备用的字体都没有它，会打成带叉的方框或根本打不出：请删除或换掉该字符</translation>
    </message>
    <message>
        <source>%1 are in no font: neither %2 nor any font Qt falls back on has them, so they would print as crossed boxes or not at all</source>
        <translation>%1 没有任何字体能显示：%2 和 Qt 备用的字体都没有它们，会打成带叉的方框或根本打不出：请删除或换掉这些字符</translation>
    </message>
    <message>
        <source>is missing</source>
        <translation>缺少</translation>
    </message>
    <message>
        <source>is not a number</source>
        <translation>不是数字</translation>
    </message>
    <message>
        <source>is out of range (%1 to %2)</source>
        <translation>超出范围（%1 到 %2）</translation>
    </message>
    <message>
        <source>is not a whole number</source>
        <translation>不是整数</translation>
    </message>
    <message>
        <source>is not true or false</source>
        <translation>不是 true 或 false</translation>
    </message>
    <message>
        <source>is not a string</source>
        <translation>不是字符串</translation>
    </message>
    <message>
        <source>holds an unpaired surrogate (\u escape)</source>
        <translation>含有不成对的代理项（\u 转义）</translation>
    </message>
    <message>
        <source>has %1 characters; %2 holds at most %3</source>
        <translation>有 %1 个字符，%2最多 %3 个</translation>
    </message>
    <message>
        <source>is not a colour string</source>
        <translation>不是颜色字符串</translation>
    </message>
    <message>
        <source>is not a colour: %1</source>
        <translation>不是颜色：%1</translation>
    </message>
    <message>
        <source>has an unknown value %1</source>
        <translation>的值 %1 无法识别</translation>
    </message>
    <message>
        <source>is not an array</source>
        <translation>不是数组</translation>
    </message>
    <message>
        <source>is not an object</source>
        <translation>不是对象</translation>
    </message>
    <message>
        <source>must be 0, 90, 180 or 270</source>
        <translation>必须是 0、90、180 或 270</translation>
    </message>
    <message>
        <source>is not base64</source>
        <translation>不是 base64</translation>
    </message>
    <message>
        <source>is not &quot;%1&quot;</source>
        <translation>不是 &quot;%1&quot;</translation>
    </message>
    <message>
        <source>must be 1 or higher</source>
        <translation>必须大于等于 1</translation>
    </message>
    <message>
        <source>the template was written by a newer version of Tessmark (format version %1; this version reads up to %2); update Tessmark to open it</source>
        <translation>模板由更新版本的 Tessmark 保存（格式版本 %1，本版本最多读 %2）：请升级 Tessmark 后再打开</translation>
    </message>
    <message>
        <source>has %1 parameters; a template holds at most %2</source>
        <translation>有 %1 个参数，模板最多 %2 个</translation>
    </message>
    <message>
        <source> is not an object</source>
        <translation> 不是对象</translation>
    </message>
    <message>
        <source>is empty</source>
        <translation>为空</translation>
    </message>
    <message>
        <source>has %1 objects; a template holds at most %2</source>
        <translation>有 %1 个对象，模板最多 %2 个</translation>
    </message>
    <message>
        <source>the text holds an unpaired surrogate (not valid UTF-16)</source>
        <translation>文字中有不成对的代理项（不是有效的 UTF-16）</translation>
    </message>
    <message>
        <source>the text is not valid UTF-8 (at character %1)</source>
        <translation>文字不是有效的 UTF-8（第 %1 个字符）</translation>
    </message>
    <message>
        <source>not JSON: %1 at offset %2</source>
        <translation>不是 JSON：%1，位置 %2</translation>
    </message>
    <message>
        <source>the document is not a JSON object</source>
        <translation>文档不是 JSON 对象</translation>
    </message>
    <message>
        <source>%1 is not a number</source>
        <translation>%1 不是数字：请输入数字</translation>
    </message>
    <message>
        <source>%1 is not a date</source>
        <translation>%1 不是日期：请按格式输入日期</translation>
    </message>
    <message>
        <source>%1 is not a whole number</source>
        <translation>%1 不是整数：请输入整数</translation>
    </message>
    <message>
        <source>left edge by %1 mm</source>
        <translation>左边 %1 毫米</translation>
    </message>
    <message>
        <source>top edge by %1 mm</source>
        <translation>上边 %1 毫米</translation>
    </message>
    <message>
        <source>right edge by %1 mm</source>
        <translation>右边 %1 毫米</translation>
    </message>
    <message>
        <source>bottom edge by %1 mm</source>
        <translation>下边 %1 毫米</translation>
    </message>
    <message>
        <source>%1: the label with its offset (%2, %3 mm) on media of %4 × %5 mm goes over the %6</source>
        <translation>%1：加上偏移（%2，%3 毫米）后，标签在 %4 × %5 毫米的标签纸上超出%6：请在打印机配置中调整偏移</translation>
    </message>
    <message>
        <source>%1: %2; %3 of %4 labels confirmed by the printer</source>
        <translation>%1：%2；打印机确认收到 %4 张标签中的 %3 张，排除故障后请只补打未确认的标签</translation>
    </message>
    <message>
        <source>%1: %2; %3 of %4 labels sent</source>
        <translation>%1：%2；已发送 %4 张标签中的 %3 张</translation>
    </message>
    <message>
        <source>%1: a system printer takes pages, not raw jobs</source>
        <translation>%1：系统打印机只接受页面，不接受原始作业：请在打印机配置中改用 ZPL 或 TSPL</translation>
    </message>
    <message>
        <source>no answer within %1 s</source>
        <translation>%1 秒内没有应答</translation>
    </message>
    <message>
        <source>cannot connect: %1</source>
        <translation>连接不上打印机（%1），请检查打印机是否开机、网线是否接好、地址是否正确</translation>
    </message>
    <message>
        <source>the printer reset the connection and dropped what it had not read yet (it had acknowledged %1 labels, which may or may not have printed)</source>
        <translation>打印机重置了连接，丢弃了尚未读取的数据（它确认收到的 %1 张标签可能打印了，也可能没有）：请查看打印机后再决定补打哪些</translation>
    </message>
    <message>
        <source>the printer closed the connection</source>
        <translation>打印机关闭了连接</translation>
    </message>
    <message>
        <source>the printer did not finish reading the job within %1 s</source>
        <translation>打印机在 %1 秒内没有读完作业：请查看打印机是否缺纸、暂停或打印头打开</translation>
    </message>
    <message>
        <source>the printer took no data for %1 s</source>
        <translation>打印机 %1 秒内没有接收数据：请查看打印机是否缺纸、暂停或打印头打开</translation>
    </message>
    <message>
        <source>lp (CUPS) is not installed</source>
        <translation>没有安装 lp（CUPS）：请安装 cups-client</translation>
    </message>
    <message>
        <source>cannot start lp: %1</source>
        <translation>无法启动 lp（%1）</translation>
    </message>
    <message>
        <source>lp did not finish within %1 s</source>
        <translation>lp 在 %1 秒内没有结束：请检查 CUPS 服务</translation>
    </message>
    <message>
        <source>lp refused the job (exit %1)%2</source>
        <translation>lp 拒绝了作业（退出码 %1）%2</translation>
    </message>
    <message>
        <source>cannot write: %1</source>
        <translation>无法写入（%1），请检查文件夹是否可写、磁盘是否已满</translation>
    </message>
    <message>
        <source>%1 in the profiles file does not read</source>
        <translation>打印机配置文件中的 %1 无法识别</translation>
    </message>
    <message>
        <source>the profile has no name</source>
        <translation>配置没有名称</translation>
    </message>
    <message>
        <source>a profile&apos;s name holds no / or \</source>
        <translation>配置名称不能含有 / 或 \</translation>
    </message>
    <message>
        <source>no printer chosen</source>
        <translation>没有选择打印机</translation>
    </message>
    <message>
        <source>no address, queue or file given</source>
        <translation>没有填写地址、队列或文件</translation>
    </message>
    <message>
        <source>%1 is not host:port</source>
        <translation>%1 不是“主机:端口”</translation>
    </message>
    <message>
        <source>%1 dpi is not 203, 300 or 600</source>
        <translation>%1 dpi 不是 203、300 或 600</translation>
    </message>
    <message>
        <source>an offset is at most %1 mm either way</source>
        <translation>偏移在两个方向上最多 %1 毫米</translation>
    </message>
    <message>
        <source>darkness %1 is not 0 to %2</source>
        <translation>浓度 %1 不在 0 到 %2 之间</translation>
    </message>
    <message>
        <source>speed %1 is not %2 to 14 inches per second</source>
        <translation>速度 %1 不在每秒 %2 到 14 英寸之间</translation>
    </message>
    <message>
        <source>a media size is 0 (the template&apos;s) up to %1 mm</source>
        <translation>标签纸尺寸为 0（使用模板的尺寸）到 %1 毫米</translation>
    </message>
    <message>
        <source>the gap is 0 to %1 mm</source>
        <translation>间隙为 0 到 %1 毫米</translation>
    </message>
    <message>
        <source>printer %1</source>
        <translation>打印机 %1</translation>
    </message>
    <message>
        <source>profile &quot;%1&quot; (%2)</source>
        <translation>打印机配置“%1”（%2）</translation>
    </message>
    <message>
        <source>cannot read %1</source>
        <translation>无法读取 %1</translation>
    </message>
    <message>
        <source>profile %1: %2</source>
        <translation>配置 %1：%2</translation>
    </message>
    <message>
        <source>%1: values that do not read: %2</source>
        <translation>%1：以下值无法识别：%2。请在“打印机配置…”中改正</translation>
    </message>
    <message>
        <source>two profiles are named &quot;%1&quot;</source>
        <translation>有两个配置都叫“%1”：请改掉其中一个的名称</translation>
    </message>
    <message>
        <source>barcode &quot;%1&quot;: wanted %2, read nothing</source>
        <translation>条码“%1”：应为 %2，但读不出任何内容：请放大条码或加大模块宽度</translation>
    </message>
    <message>
        <source>barcode &quot;%1&quot;: wanted %2, read %3</source>
        <translation>条码“%1”：应为 %2，读出的却是 %3：请放大条码或加大模块宽度</translation>
    </message>
    <message>
        <source> and </source>
        <translation> 和 </translation>
    </message>
    <message>
        <source>no template</source>
        <translation>没有模板</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>无法写入 %1，请检查文件夹是否可写、磁盘是否已满。
详细信息：%2</translation>
    </message>
    <message>
        <source>no printer profile named &quot;%1&quot;</source>
        <translation>没有名为“%1”的打印机配置：请在“打印机配置…”中添加</translation>
    </message>
    <message>
        <source>%1: no printer named &quot;%2&quot;</source>
        <translation>%1：没有名为“%2”的打印机：请在打印机配置中重新选择</translation>
    </message>
    <message>
        <source>no profile chosen</source>
        <translation>没有选择打印机配置</translation>
    </message>
    <message>
        <source>&quot;%1…&quot; (%2 characters)</source>
        <translation>&quot;%1…&quot;（%2 个字符）</translation>
    </message>
    <message>
        <source>a text</source>
        <translation>文本</translation>
    </message>
    <message>
        <source>a barcode</source>
        <translation>条码</translation>
    </message>
    <message>
        <source>the printer cannot print: %1</source>
        <translation>打印机无法打印：%1</translation>
    </message>
    <message>
        <source>; nothing sent</source>
        <translation>；未发送任何内容</translation>
    </message>
    <message>
        <source>cannot ask the printer&apos;s status: %1</source>
        <translation>无法查询打印机状态：%1</translation>
    </message>
    <message>
        <source>the connection took part of it</source>
        <translation>连接只接收了其中一部分</translation>
    </message>
    <message>
        <source>the printer did not answer its status question within %1 s</source>
        <translation>打印机在 %1 秒内未回答状态查询</translation>
    </message>
    <message>
        <source>the printer closed the connection instead of answering its status question</source>
        <translation>打印机未回答状态查询就关闭了连接</translation>
    </message>
    <message>
        <source>the printer&apos;s status answer was lost: %1</source>
        <translation>打印机的状态回答丢失：%1</translation>
    </message>
    <message>
        <source>the printer&apos;s status answer is malformed: %1</source>
        <translation>打印机的状态回答格式错误：%1</translation>
    </message>
    <message>
        <source>%1 bytes follow it</source>
        <translation>其后还有 %1 个字节</translation>
    </message>
    <message>
        <source>sent, unconfirmed: %1</source>
        <translation>已发送、未确认：%1</translation>
    </message>
    <message>
        <source>cannot connect to ask whether it printed: %1</source>
        <translation>无法连接打印机查询是否已打印：%1</translation>
    </message>
    <message>
        <source>the printer stopped (%1) and its queue could not be cleared: %2</source>
        <translation>打印机已停止（%1），且无法清空其队列：%2</translation>
    </message>
    <message>
        <source>labels remain in it</source>
        <translation>队列中仍有标签</translation>
    </message>
    <message>
        <source>the printer stopped: %1</source>
        <translation>打印机已停止：%1</translation>
    </message>
    <message>
        <source>the printer stopped (%1) and does not say how many labels it printed</source>
        <translation>打印机已停止（%1），且不报告已打印的标签数</translation>
    </message>
    <message>
        <source>the printer printed nothing for %1 s</source>
        <translation>打印机 %1 秒内没有打印任何标签</translation>
    </message>
    <message>
        <source>string %1 does not begin with STX</source>
        <translation>第 %1 段不以 STX 开头</translation>
    </message>
    <message>
        <source>string %1 has no ETX</source>
        <translation>第 %1 段没有 ETX</translation>
    </message>
    <message>
        <source>string %1 does not end with CR LF</source>
        <translation>第 %1 段不以 CR LF 结尾</translation>
    </message>
    <message>
        <source>string %1 has %2 fields, not %3</source>
        <translation>第 %1 段有 %2 个字段，而不是 %3 个</translation>
    </message>
    <message>
        <source>field %1 of string %2 is &quot;%3&quot;, not a number</source>
        <translation>第 %2 段的第 %1 个字段是“%3”，不是数字</translation>
    </message>
    <message>
        <source>field %1 of string %2 is &quot;%3&quot;, not a flag 0 or 1</source>
        <translation>第 %2 段的第 %1 个字段是“%3”，不是标志 0 或 1</translation>
    </message>
    <message>
        <source>a count has more than 8 digits</source>
        <translation>有一个计数超过 8 位</translation>
    </message>
    <message>
        <source>paper out</source>
        <translation>缺纸</translation>
    </message>
    <message>
        <source>ribbon out</source>
        <translation>缺碳带</translation>
    </message>
    <message>
        <source>head open</source>
        <translation>打印头打开</translation>
    </message>
    <message>
        <source>paper jam</source>
        <translation>卡纸</translation>
    </message>
    <message>
        <source>cover open</source>
        <translation>机盖打开</translation>
    </message>
    <message>
        <source>temperature out of range</source>
        <translation>温度超出范围</translation>
    </message>
    <message>
        <source>paused</source>
        <translation>已暂停</translation>
    </message>
    <message>
        <source>receive buffer full</source>
        <translation>接收缓冲区已满</translation>
    </message>
    <message>
        <source>the confirmation timeout %1 s is not %2 to %3 s</source>
        <translation>确认超时 %1 秒不在 %2 到 %3 秒之间</translation>
    </message>
</context>
<context>
    <name>tessreport::ColorButton</name>
    <message>
        <source>选择颜色…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选择颜色</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tessreport::DesignCanvas</name>
    <message>
        <source>Enter 确定，Shift+Enter 换行，Esc 取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>移动</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>改变大小</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>编辑文本</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tessreport::DesignDocument</name>
    <message>
        <source>没有连接引擎</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tessreport::LabelDesigner</name>
    <message>
        <source>锁定的对象不能删除，请先解锁</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>锁定的对象未删除</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已复制 %1 个对象</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>剪贴板里没有标签对象</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>粘贴</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>再制</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>对齐</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>等距分布</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>同宽</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>同高</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>调整层次</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>旋转</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>锁定</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>解锁</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>插入图片</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>图片 (*.png *.jpg *.jpeg *.bmp *.gif *.svg)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>X %1 毫米  Y %2 毫米</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>缩放 %1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>撤销</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>撤销上一步 (Ctrl+Z)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重做</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重做 (Ctrl+Y)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>剪切</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>剪切所选对象</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>复制</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>复制所选对象，可粘贴到其他设计窗口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>粘贴对象</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>复制一份所选对象</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除所选对象</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>全选</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选中全部对象</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>放大</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>放大（也可 Ctrl+滚轮）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>缩小</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>缩小（也可 Ctrl+滚轮）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>适合窗口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>整张标签放进窗口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>实际大小</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>100%：屏幕上的毫米即真实毫米</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>网格</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>显示网格</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>吸附</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>移动和缩放时吸附到网格与其他对象（按住 Alt 临时不吸附）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>左对齐</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>对齐到第一个选中对象的左边（只选一个时对齐标签）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>水平居中</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>水平居中对齐</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>右对齐</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>顶端对齐</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>垂直居中</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>垂直居中对齐</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>底端对齐</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>水平等距</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>三个以上对象水平等间距</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>垂直等距</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>三个以上对象垂直等间距</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>与第一个选中对象同宽</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>与第一个选中对象同高</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上移一层</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下移一层</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>置于顶层</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>置于底层</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>旋转 90°</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>顺时针旋转 90°</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>锁定/解锁：锁定的对象不能移动、缩放或删除</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>编辑文字</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>在画布上直接编辑文字</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> 毫米</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>网格间距</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>对齐、等距、同宽同高</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>层次</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>调整对象上下层次</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>毫米</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设计</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>预览</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用各参数的示例值预览，与打印相同的绘制</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>属性</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>标签</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>参数</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>没有示例值的字段：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>、</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法打印：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已选 %1 个对象</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>共 %1 个对象</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 个对象超出标签，超出的部分会被裁掉，不能打印：%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选择</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选择、移动和缩放对象 (Esc)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>添加%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1：在画布上单击放置，或拖出大小；双击此按钮或在画布上按 %2 直接添加</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>字段</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>字段：选择一个参数，再在画布上单击或拖出位置，插入 [#{参数名}#]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>字段“%1”</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>在画布上单击放置%1，或按住鼠标拖出它的大小；Esc 取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>添加字段</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>（没有参数，请先在“参数”页添加）</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tessreport::LabelSetup</name>
    <message>
        <source> 毫米</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>宽度</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>高度</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>左边距</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上边距</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>右边距</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下边距</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>标签底色；“无”为透明</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>背景</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>标签设置</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tessreport::ObjectList</name>
    <message>
        <source>名称</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>类型</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>可见</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>锁定</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>对象列表：上面的对象盖住下面的；双击名称可改名，勾选可见与锁定</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>改名</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>显示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>隐藏</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>解锁</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tessreport::ParametersPanel</name>
    <message>
        <source>删除参数</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>参数</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>名称</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>类型</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>格式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>示例值</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>打印时按名称填入的值。格式：小数/整数如 #,##0.00，日期如 yyyy-MM-dd；示例值用于画布与预览</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>添加参数</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>参数名称不能为空</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>参数名称“%1”不能使用：已有同名参数或含有字段符号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>参数改名</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>参数格式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>参数类型</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>参数%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>参数“%1”被 %2 处字段使用，删除后这些字段打印为空。
仍要删除吗？</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tessreport::PropertyPanel</name>
    <message>
        <source>载入图片</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>图片 (*.png *.jpg *.jpeg *.bmp *.gif *.svg)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未选择对象。
在画布上单击对象，或用工具栏添加对象。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>位置与大小</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>载入图片…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>从文件载入 PNG、JPEG 或 SVG 图片，存入模板</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>插入字段</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>插入参数的字段 [#{参数名}#]，打印时填入该参数的值：
替换选中的文字，或插在光标处</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>（没有参数，请先在“参数”页添加）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>属性</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>这个值不能使用：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不能按原样打印：
%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tessreport::Ruler</name>
    <message>
        <source>标尺 (毫米)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
