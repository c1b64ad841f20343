import react from "@vitejs/plugin-react";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { defineConfig, type Plugin } from "vite";

// The PDF renderer's character maps (needed for Chinese, Japanese and Korean
// PDFs) and its standard fonts, shipped under /pdfjs/ with their licences.
function pdfjsData(): Plugin {
  const root = join(__dirname, "node_modules", "pdfjs-dist");
  return {
    name: "kestrova-pdfjs-data",
    apply: "build",
    generateBundle() {
      for (const folder of ["cmaps", "standard_fonts"]) {
        for (const name of readdirSync(join(root, folder))) {
          const licence = name.startsWith("LICENSE");
          this.emitFile({
            type: "asset",
            fileName: `pdfjs/${folder}/${licence ? `${name}.txt` : name}`,
            source: readFileSync(join(root, folder, name)),
          });
        }
      }
    },
  };
}

// The program embeds the build and serves it from its own origin, so paths are
// absolute and nothing is inlined as data: URLs the policy would have to allow.
export default defineConfig({
  base: "/",
  plugins: [react(), pdfjsData()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
});
