;;; emacs_compile.el --- compilation mode on the messages  -*- lexical-binding: t -*-
;; SPDX-License-Identifier: MIT
;; The messages in $MESSAGES as compilation mode reads them, each then visited
;; as `next-error' visits it; one JSON object a line in $OUT.
(require 'compile)
(require 'json)
(let ((lines nil)
      (default-directory (file-name-as-directory (getenv "WORK"))))
  (with-current-buffer (find-file-noselect (getenv "MESSAGES"))
    (compilation-mode)
    (compilation--ensure-parse (point-max))
    (goto-char (point-min))
    (while (not (eobp))
      (let ((message (get-text-property (point) 'compilation-message))
            (text (buffer-substring-no-properties (point) (line-end-position))))
        (when message
          (let* ((loc (compilation--message->loc message))
                 (file (caar (compilation--loc->file-struct loc)))
                 (here (point))
                 visited)
            (compile-goto-error)
            (setq visited (list :at_line (line-number-at-pos) :at_column (1+ (current-column))
                                :at (char-to-string (char-after))))
            (set-buffer (find-file-noselect (getenv "MESSAGES")))
            (goto-char here)
            (push (json-encode
                   (append (list :file file :line (compilation--loc->line loc)
                                 :column (compilation--loc->col loc)
                                 :type (compilation--message->type message) :text text)
                           visited))
                  lines))))
      (forward-line 1)))
  (with-temp-file (getenv "OUT")
    (insert (mapconcat #'identity (nreverse lines) "\n") "\n")))
