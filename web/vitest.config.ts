import { defineConfig, mergeConfig } from "vitest/config";
import viteConfig from "./vite.config";

// Unit tests cover the plain logic only; a test file that needs a DOM asks for
// jsdom itself with a `@vitest-environment jsdom` comment.
export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
      environment: "node",
      restoreMocks: true,
      unstubGlobals: true,
    },
  }),
);
