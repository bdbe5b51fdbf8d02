<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>tessmark</name>
    <message>
        <source>user component folder</source>
        <translation>用户的控件文件夹</translation>
    </message>
    <message>
        <source>system component folder</source>
        <translation>系统的控件文件夹</translation>
    </message>
    <message>
        <source>program folder</source>
        <translation>程序文件夹</translation>
    </message>
    <message>
        <source>%1: not set</source>
        <translation>%1：未设置</translation>
    </message>
    <message>
        <source>%1: not found</source>
        <translation>%1：找不到</translation>
    </message>
    <message>
        <source>%1: not a Tessmark report component (%2)</source>
        <translation>%1：不是 Tessmark 报表控件（%2）</translation>
    </message>
    <message>
        <source>%1: cannot load: %2</source>
        <translation>%1：无法加载：%2</translation>
    </message>
    <message>
        <source>wrong interface</source>
        <translation>接口不符</translation>
    </message>
    <message>
        <source>The report component %1 is not installed or cannot be loaded. Searched:
  %2</source>
        <translation>报表控件 %1 没有安装或无法加载，请用“上传报表控件”安装的版本重新安装。查找过：
  %2</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>无法读取 %1：%2</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>%1 holds no PEM private key (%2)</source>
        <translation>%1 中没有 PEM 私钥（%2）：请检查 signing/private_key_file 设置</translation>
    </message>
    <message>
        <source>%1 is not an Ed25519 key</source>
        <translation>%1 不是 Ed25519 密钥</translation>
    </message>
    <message>
        <source>signing/public_key is neither a PEM public key nor a readable PEM file (%1: %2)</source>
        <translation>signing/public_key 既不是 PEM 公钥，也不是可读的 PEM 文件（%1：%2）：请在设置中改正</translation>
    </message>
    <message>
        <source>the public key is not a PEM public key (%1)</source>
        <translation>公钥不是 PEM 公钥（%1）：请在设置中改正 signing/public_key</translation>
    </message>
    <message>
        <source>the public key is not an Ed25519 key</source>
        <translation>公钥不是 Ed25519 密钥：请在设置中改正 signing/public_key</translation>
    </message>
    <message>
        <source>cannot map %1: %2</source>
        <translation>无法映射 %1：%2</translation>
    </message>
    <message>
        <source>cannot make an Ed25519 key (%1)</source>
        <translation>无法生成 Ed25519 密钥（%1）</translation>
    </message>
    <message>
        <source>cannot encode the private key (%1)</source>
        <translation>无法编码私钥（%1）</translation>
    </message>
    <message>
        <source>the private key %1 does not belong to the trusted public key</source>
        <translation>私钥 %1 与受信任的公钥不配对：请检查签名密钥设置</translation>
    </message>
    <message>
        <source>cannot sign %1 (%2)</source>
        <translation>无法签名 %1（%2）</translation>
    </message>
    <message>
        <source>cannot sign (%1)</source>
        <translation>无法签名（%1）</translation>
    </message>
    <message>
        <source>no public key is configured to check signatures (signing/public_key)</source>
        <translation>没有配置用来检查签名的公钥（signing/public_key）：请向管理员要公钥并在设置中填写</translation>
    </message>
    <message>
        <source>cannot check signatures (%1)</source>
        <translation>无法检查签名（%1）</translation>
    </message>
    <message>
        <source>the signature does not match the trusted key</source>
        <translation>签名与受信任的密钥不符</translation>
    </message>
    <message>
        <source>the signature %1 is missing</source>
        <translation>缺少签名 %1</translation>
    </message>
    <message>
        <source>the signature %1 is damaged (%2 bytes, not %3)</source>
        <translation>签名 %1 已损坏（%2 字节，而不是 %3 字节）</translation>
    </message>
    <message>
        <source>the signature of %1 does not match the trusted key</source>
        <translation>%1 的签名与受信任的密钥不符</translation>
    </message>
    <message>
        <source>Usage: tessmark-sign keygen PRIVATE.pem PUBLIC.pem
  or:  tessmark-sign sign PRIVATE.pem FILE
  or:  tessmark-sign verify PUBLIC.pem FILE
  or:  tessmark-sign manifest PRIVATE.pem FILE TARGET VERSION
  or:  tessmark-sign check PUBLIC.pem FILE
</source>
        <translation>用法：tessmark-sign keygen PRIVATE.pem PUBLIC.pem
  或：  tessmark-sign sign PRIVATE.pem FILE
  或：  tessmark-sign verify PUBLIC.pem FILE
  或：  tessmark-sign manifest PRIVATE.pem FILE TARGET VERSION
  或：  tessmark-sign check PUBLIC.pem FILE
</translation>
    </message>
    <message>
        <source>Makes the publisher&apos;s Ed25519 key pair and the detached signatures of the files
Tessmark publishes, and checks them.

Commands:
  keygen PRIVATE.pem PUBLIC.pem  write a new key pair (PEM); the private key gets mode
                                 0600 and an existing file is never overwritten
  sign PRIVATE.pem FILE          write FILE.sig: the 64 raw bytes of the Ed25519
                                 signature over the whole of FILE
  verify PUBLIC.pem FILE         check FILE.sig against FILE and the public key
  manifest PRIVATE.pem FILE TARGET VERSION
                                 write FILE.manifest: FILE&apos;s name, TARGET, VERSION (a
                                 build&apos;s build time), size and SHA-256, signed; what
                                 Tessmark checks before it runs a downloaded file
  check PUBLIC.pem FILE          check FILE.manifest against FILE and the public key
                                 and print the name, target and version it signs

Options:
  -h, --help                     show this help and exit
  --version                      show the version and build time (UTC) and exit

Exit status: 0 done, 1 failed (the reason on standard error), 2 wrong command line.
A signature also checks with: openssl pkeyutl -verify -pubin -inkey PUBLIC.pem -rawin
-in FILE -sigfile FILE.sig
</source>
        <translation>生成发布者的 Ed25519 密钥对，为 Tessmark 发布的文件生成独立签名，并检查这些签名。

命令：
  keygen PRIVATE.pem PUBLIC.pem  生成新的密钥对（PEM 格式）；私钥文件权限为 0600，
                                 已有的文件决不会被覆盖
  sign PRIVATE.pem FILE          写出 FILE.sig：对整个 FILE 的 Ed25519 签名，
                                 64 个原始字节
  verify PUBLIC.pem FILE         用公钥检查 FILE.sig 与 FILE 是否相符
  manifest PRIVATE.pem FILE TARGET VERSION
                                 写出 FILE.manifest：FILE 的文件名、TARGET、VERSION
                                 （构建时间）、大小和 SHA-256，并签名；Tessmark 运行
                                 下载的文件之前检查它
  check PUBLIC.pem FILE          用公钥检查 FILE.manifest 与 FILE 是否相符，
                                 并输出其中签名的文件名、目标和版本

选项：
  -h, --help                     显示这段说明，然后退出
  --version                      显示版本和构建时间（UTC），然后退出

退出状态：0 完成，1 失败（原因写在标准错误输出），2 命令行有误。
也可以用 openssl 检查签名：openssl pkeyutl -verify -pubin -inkey PUBLIC.pem -rawin
-in FILE -sigfile FILE.sig
</translation>
    </message>
    <message>
        <source>%1 exists; not overwriting a private key</source>
        <translation>%1 已经存在，不会覆盖私钥；请换一个文件名，或先把旧私钥移走</translation>
    </message>
</context>
</TS>
