import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { liveStartupDeps, startPage } from "./core/app/startup";
import { watchTheme } from "./core/app/theme";
import { changeLanguage, i18n } from "./i18n";
import "./styles/index.css";

// Chinese text picks its own fonts from the document's language.
i18n.on("languageChanged", (language) => {
  document.documentElement.lang = language;
});

watchTheme(document.documentElement);

const deps = liveStartupDeps(changeLanguage);
void startPage(deps);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App deps={deps} />
  </StrictMode>,
);
