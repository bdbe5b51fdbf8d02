// Renders a ZPL file to PNG with zpl-renderer-js, a ZPL renderer that shares no code with ours:
//   node zpl_render.cjs IN.zpl OUT.png WIDTH_MM HEIGHT_MM DOTS_PER_MM
// The package is found through NODE_PATH.
const { ready } = require("zpl-renderer-js");
const fs = require("fs");
const [, , input, output, w, h, dpmm] = process.argv;
(async () => {
  const { api } = await ready;
  const png = await api.zplToBase64Async(fs.readFileSync(input, "latin1"), +w, +h, +dpmm);
  fs.writeFileSync(output, Buffer.from(png, "base64"));
})().catch((e) => {
  console.error(String(e));
  process.exit(1);
});
