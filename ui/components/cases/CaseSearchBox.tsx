// The case search field of the board and of the list: an icon, the
// "Search cases" input, and whatever the host adds after it (a key hint, a
// clear button).

import { Search } from "lucide-react";
import type { KeyboardEvent, ReactNode, RefObject } from "react";
import { fieldClass } from "../../lib/styles";

export interface CaseSearchBoxProps {
  searchRef: RefObject<HTMLInputElement | null>;
  value: string;
  onChange: (text: string) => void;
  placeholder: string;
  className?: string;
  onKeyDown?: (event: KeyboardEvent<HTMLInputElement>) => void;
  children?: ReactNode;
}

export function CaseSearchBox({ searchRef, value, onChange, placeholder, className, onKeyDown, children }: CaseSearchBoxProps) {
  return (
    <div className={className ? `search-box ${className}` : "search-box"}>
      <Search size={14} aria-hidden="true" className="search-icon" />
      <input
        ref={searchRef}
        type="search"
        className={fieldClass}
        placeholder={placeholder}
        aria-label="Search cases"
        value={value}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={onKeyDown}
      />
      {children}
    </div>
  );
}
