;;; emacs_flymake.el --- the Flymake backend on a real file  -*- lexical-binding: t -*-
;; SPDX-License-Identifier: MIT
;; $PROGRAM opened in tiny16-mode, its text checked by the mode's Flymake
;; backend; each diagnostic, one JSON object a line in $OUT.
(require 'json)
(add-to-list 'load-path (concat (getenv "EDITORS") "/emacs"))
(require 'tiny16-mode)
(setq tiny16-program (getenv "TINY16"))
(let ((result nil)
      (lines nil))
  (with-current-buffer (find-file-noselect (getenv "PROGRAM"))
    (unless (eq major-mode 'tiny16-mode) (error "not in tiny16-mode: %s" major-mode))
    (tiny16-flymake (lambda (diagnostics &rest _) (setq result (or diagnostics 'none))))
    (with-timeout (10 (error "no diagnostics within 10 s"))
      (while (not result) (accept-process-output nil 0.05)))
    (dolist (d (if (eq result 'none) nil result))
      (let ((beg (flymake-diagnostic-beg d)))
        (push (json-encode
               (list :line (line-number-at-pos beg)
                     :column (save-excursion (goto-char beg) (1+ (current-column)))
                     :type (symbol-name (flymake-diagnostic-type d))
                     :text (flymake-diagnostic-text d)
                     :marked (buffer-substring-no-properties beg (flymake-diagnostic-end d))
                     :compile_command compile-command))
              lines))))
  (with-temp-file (getenv "OUT")
    (insert (mapconcat #'identity (nreverse lines) "\n") "\n")))
