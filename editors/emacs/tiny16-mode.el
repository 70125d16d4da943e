;;; tiny16-mode.el --- Major mode for tiny16 programs  -*- lexical-binding: t -*-

;; SPDX-License-Identifier: MIT
;; Package-Requires: ((emacs "26.1"))
;; Keywords: languages

;;; Commentary:

;; tiny16 as its scanner reads it: comments between apostrophes over lines
;; (a "$" inside one ends it), the keywords `input' and `print' in lower
;; case, numbers, names, operators, "$" as the end symbol, and every other
;; character marked, since it delivers the symbol before it once more.
;;
;; M-x compile runs `tiny16 --check' on the file, and compilation mode reads
;; its messages, PATH:LINE:COLUMN: warning: TEXT [-WNAME], as it reads a
;; compiler's.  The column is the one the screen shows, with tabs at every
;; 8 columns, a wide character two and a combining mark none, as
;; `compilation-error-screen-columns' reads it, so the mode keeps
;; `tab-width' at 8.  Flymake marks the warnings
;; as you type (M-x flymake-mode), and M-x eglot starts the language server,
;; tiny16-lsp.

;;; Code:

(require 'flymake)

(defgroup tiny16 nil
  "The tiny16 language."
  :group 'languages)

(defcustom tiny16-program "tiny16"
  "The tiny16 interpreter, by name on the PATH or as a file."
  :type 'string)

(defvar tiny16-mode-syntax-table
  (let ((table (make-syntax-table)))
    (modify-syntax-entry ?' "!" table)
    (modify-syntax-entry ?_ "." table)
    (modify-syntax-entry ?$ "." table)
    (dolist (c '(?+ ?- ?* ?/ ?= ?\; ?.))
      (modify-syntax-entry c "." table))
    table)
  "Syntax table for `tiny16-mode': an apostrophe opens and closes a comment.")

(defconst tiny16--syntax-propertize
  (syntax-propertize-rules
   ;; A "$" inside a comment ends it, as the scanner reads it.
   ("\\$" (0 (when (nth 4 (save-excursion (syntax-ppss (match-beginning 0))))
               (string-to-syntax "!")))))
  "Marks the \"$\" that ends a comment.")

(defun tiny16--next-word (limit)
  "Finds the next name or keyword before LIMIT."
  (re-search-forward "[A-Za-z][A-Za-z0-9]*" limit t))

(defun tiny16--unread (limit)
  "Matches from the first Ctrl-Z before LIMIT, or from point where one
stands before it, to LIMIT: nothing after a Ctrl-Z is read."
  (let ((from (cond ((save-excursion (search-backward "\C-z" nil t)) (point))
                    ((search-forward "\C-z" limit t) (1- (point))))))
    (when (and from (< from limit))
      (set-match-data (list from limit))
      (goto-char limit)
      t)))

(defconst tiny16-font-lock-keywords
  `((tiny16--next-word
     (0 (if (member (match-string 0) '("input" "print"))
            'font-lock-keyword-face
          'font-lock-variable-name-face)))
    ("[0-9]+" . 'font-lock-constant-face)
    ("\\$" 0 'font-lock-preprocessor-face t)
    ("[-+*/=]" . 'font-lock-builtin-face)
    (tiny16--unread 0 'font-lock-comment-face t)
    ("[^A-Za-z0-9 \n\r()=+*/;.$'-]" . 'font-lock-warning-face))
  "What `tiny16-mode' shows: names, keywords, numbers, the end symbol,
operators, the text after a Ctrl-Z, and the characters that are not of the
language.")

;;;###autoload
(define-derived-mode tiny16-mode prog-mode "tiny16"
  "Major mode for programs of tiny16."
  :syntax-table tiny16-mode-syntax-table
  (setq-local comment-start "'")
  (setq-local comment-end "'")
  (setq-local comment-start-skip "'+\\s-*")
  (setq-local syntax-propertize-function tiny16--syntax-propertize)
  (setq-local font-lock-defaults '(tiny16-font-lock-keywords))
  (setq-local indent-tabs-mode nil)
  (setq-local tab-width 8)
  (when buffer-file-name
    (setq-local compile-command
                (concat tiny16-program " --check "
                        (shell-quote-argument (file-name-nondirectory buffer-file-name)))))
  (add-hook 'flymake-diagnostic-functions #'tiny16-flymake nil t))

;;;###autoload
(add-to-list 'auto-mode-alist '("\\.t16\\'" . tiny16-mode))

;;;###autoload
(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs '(tiny16-mode . ("tiny16-lsp"))))

;;; Flymake

(defvar-local tiny16--flymake-process nil
  "The check running for this buffer, if any.")

(defun tiny16--region (line column)
  "The region of the place at LINE and screen COLUMN, both from 1: the name
or number that starts there, or one character."
  (save-excursion
    (goto-char (point-min))
    (forward-line (1- line))
    (move-to-column (1- column))
    (let ((beg (point)))
      (skip-chars-forward "A-Za-z0-9" (line-end-position))
      (cons beg (max (point) (min (1+ beg) (point-max)))))))

(defun tiny16--diagnostics (source file)
  "The diagnostics for SOURCE in the current buffer's output of a check of
FILE."
  (let ((line-form (concat "^" (regexp-quote file)
                           ":\\([0-9]+\\):\\([0-9]+\\): \\(warning\\|error\\|note\\): \\(.*?\\)\r?$"))
        diagnostics)
    (goto-char (point-min))
    (while (re-search-forward line-form nil t)
      (let* ((line (string-to-number (match-string 1)))
             (column (string-to-number (match-string 2)))
             (type (pcase (match-string 3)
                     ("warning" :warning) ("error" :error) (_ :note)))
             (text (match-string 4))
             (region (with-current-buffer source (tiny16--region line column))))
        (push (flymake-make-diagnostic source (car region) (cdr region) type text)
              diagnostics)))
    (nreverse diagnostics)))

(defun tiny16-flymake (report-fn &rest _args)
  "A Flymake backend: the warnings and limit messages of `tiny16 --check' on
the buffer's text, as it stands, saved or not."
  (unless (executable-find tiny16-program)
    (error "Cannot find the tiny16 program, %s" tiny16-program))
  (when (process-live-p tiny16--flymake-process)
    (kill-process tiny16--flymake-process))
  (let ((source (current-buffer))
        (file (make-temp-file "tiny16-" nil ".t16")))
    (save-restriction
      (widen)
      (let ((coding-system-for-write 'utf-8-unix))
        (write-region nil nil file nil 'silent)))
    (setq tiny16--flymake-process
          (make-process
           :name "tiny16-flymake" :noquery t :connection-type 'pipe
           :buffer (generate-new-buffer " *tiny16-flymake*")
           :command (list tiny16-program "--check" file)
           :sentinel
           (lambda (process _event)
             (when (memq (process-status process) '(exit signal))
               (unwind-protect
                   (if (eq process (buffer-local-value 'tiny16--flymake-process source))
                       (with-current-buffer (process-buffer process)
                         (funcall report-fn (tiny16--diagnostics source file)))
                     (flymake-log :warning "a newer check took the place of %s" process))
                 (delete-file file)
                 (kill-buffer (process-buffer process)))))))))

(provide 'tiny16-mode)
;;; tiny16-mode.el ends here
