import "./style.css";
import { invoke } from "./shell";

const root = document.getElementById("root")!;
const title = document.createElement("h1");
title.textContent = "Kestrova";
const detail = document.createElement("p");
detail.textContent = "Local-first document management";
root.append(title, detail);

invoke<string>("plugin:app|version").then(
  (version) => {
    detail.textContent = `Local-first document management · version ${version}`;
  },
  (error: unknown) => console.error("[shell]", error),
);
