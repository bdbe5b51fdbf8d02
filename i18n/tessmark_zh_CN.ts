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
</context>
</TS>
